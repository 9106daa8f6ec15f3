// The identifier table: one hash table of every name the compiler resolves,
// with all meanings a name has at once (reserved word, efun, simulated efun,
// function, global, local, class).
#pragma once
#include <cstddef>
#include <cstdint>

#include "bytecode/types.h"

// Bits of ident_hash_elem_t::token.
enum : uint16_t {
    ID_RESERVED = 0x8000,   // reserved word; the low 12 bits are its token
    ID_EFUN = 0x4000,
    ID_SIMUL_EFUN = 0x2000,
};
constexpr uint16_t ID_TOKEN_MASK = 0x0FFF;

constexpr int IDENT_HASH_SIZE = 1024;
constexpr int IDENT_HASH_CHARS = 20;

// One name. `value` is the semantic value of a reserved word, otherwise the
// number of meanings the entry has; a non-reserved entry is visible to
// lookup_ident only while value > 0. Whoever attaches a meaning sets the
// index field and adds one to value when the field was -1; removing a
// meaning sets it back to -1 and subtracts one.
struct ident_hash_elem_t {
    const char *name;
    uint16_t token;
    uint16_t value;
    ident_hash_elem_t *next;  // circular list of the bucket; temporary entries: their chain
    int16_t local_index;
    int16_t efun_index;       // position in the efun prototype table
    int16_t simul_index;
    int16_t class_index;
    // A source can declare more of these than 16 bits count (the program
    // format refuses them at the end of the compilation).
    int32_t global_index;
    int32_t function_index;   // runtime slot in the program being compiled
};

// Builds the table: every reserved word, then one permanent entry per efun
// prototype (efun_index, ID_EFUN, one meaning). Called once at start-up.
void init_identifiers();
// The visible entry of that name, or null; a found permanent entry becomes
// its bucket's entry point.
ident_hash_elem_t *lookup_ident(const char *name);
// The entry of that name, visible or not, created as a temporary entry of
// the current compilation if absent. The table keeps its own copy of the
// name. Meanings attached to any entry found here or by lookup_ident are
// removed by free_unused_identifiers.
ident_hash_elem_t *find_or_add_ident(const char *name);
// The permanent entry of that name, created if absent (efuns and simulated
// efuns). The table keeps its own copy of the name. Not for use during a
// compilation.
ident_hash_elem_t *find_or_add_perm_ident(const char *name);
// End of every compilation, successful or not: drops every local, function,
// global and class meaning of the permanent entries and releases all
// temporary entries and names.
void free_unused_identifiers();

// Name of class `index` of the compilation in progress; installed by the
// compiler while it runs, null otherwise.
extern const char *(*ident_class_name)(int index);

// Writes the message form of a type ("static int * ", "class point ") into
// buf, NUL-terminated and cut to the space before `end`. Returns the
// position of the terminating NUL.
char *get_type_name(char *buf, char *end, int type);
// Writes "( " type a "vs " type b ")"; returns the position of the NUL.
char *get_two_types(char *buf, char *end, int a, int b);
// Reports the compile error: message, ": " and the type name in quotes.
void type_error(const char *message, int type);
