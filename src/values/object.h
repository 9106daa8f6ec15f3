// The object record, its flags, and the reference counting of objects. The
// record is followed directly by the object's variables.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/check.h"
#include "values/svalue.h"
#include "values/value_hooks.h"

struct program_t;
struct interactive_t;
struct sentence_t;
struct userid_t;

// Object flags; the bit values are fixed.
enum : uint16_t {
    O_HEART_BEAT = 0x1,        // in the heart-beat table
    O_IS_WIZARD = 0x2,         // enable_wizard
    O_ENABLE_COMMANDS = 0x4,   // living: may issue commands and receive actions
    O_CLONE = 0x8,             // a clone
    O_DESTRUCTED = 0x10,       // destructed; waits for its references to go
    O_SWAPPED = 0x20,          // program swapped out
    O_ONCE_INTERACTIVE = 0x40, // a user was connected through it at some time
    O_RESET_STATE = 0x80,      // nothing called since the last create/reset
    O_WILL_CLEAN_UP = 0x100,   // defines clean_up
    O_VIRTUAL = 0x200,         // supplied by the master's compile_object
    O_HIDDEN = 0x400,          // seen only by objects valid_hide accepts
    O_EFUN_SOCKET = 0x800,     // an LPC socket refers to it
    O_WILL_RESET = 0x1000,     // reset is still worth calling
};

struct object_t {
    uint32_t ref;  // the object list holds one reference
    uint16_t flags;
    uint16_t name_hash;  // whashstr of obname, kept by the name table
    char *obname;  // heap text: no leading "/", no ".c"; clones "%s#%d"
    object_t *next_hash;
    int32_t load_time;
    int32_t next_reset;
    int32_t time_of_ref;
    int32_t swap_num;  // -1 when not in the swap file
    program_t *prog;  // null while O_SWAPPED; read through object_program
    object_t *next_all;  // obj_list, or obj_list_destruct once destructed
    object_t *next_inv;
    object_t *contains;
    object_t *super;
    interactive_t *interactive;
    object_t *shadowing;  // the object this one shadows
    object_t *shadowed;   // the shadow placed directly on this one
    sentence_t *sent;
    object_t *next_hashed_living;
    char *living_name;  // shared string or null
    userid_t *uid;
    userid_t *euid;  // null when none
    svalue_t variables[1];  // num_variables slots, at least one allocated
};

// Number and bytes of allocated object records.
extern int tot_alloc_object;
extern long tot_alloc_object_size;

inline void add_ref(object_t *ob, const char *tag) { ob->ref++; }
// Makes slot hold ob with one reference added; what slot held before is
// overwritten, not released.
inline void put_object(svalue_t *slot, object_t *ob, const char *tag) {
    add_ref(ob, tag);
    *slot = svalue_t{T_OBJECT, 0, {0}};
    slot->u.ob = ob;
}
// The program of ob. Every reader of an object's program other than the
// running object's own code comes through here: a program swapped out is
// read back first.
inline program_t *object_program(object_t *ob) {
    if (ob->flags & O_SWAPPED) value_hooks.load_ob_from_swap(ob);
    return ob->prog;
}
// Drops one reference to ob; at zero frees it through value_hooks.
inline void free_object(object_t *ob, const char *tag) {
    ORVEX_ASSERT(ob->ref > 0);
    if (--ob->ref == 0) value_hooks.dealloc_object(ob, tag);
}
