// Pending program replacements and their execution.
#include "objects/replace_program.h"

#include <cstdlib>
#include <cstring>

#include "bytecode/program.h"
#include "bytecode/simul_table.h"
#include "core/error.h"
#include "core/xalloc.h"
#include "interpreter/interpret.h"
#include "objects/object_name.h"
#include "objects/shadow.h"
#include "objects/swap.h"
#include "values/object.h"

// Exchanges an object's program for one it inherits, in two phases. request_replace_program
// validates the request and only queues it on this list, leaving the object unchanged.
// replace_programs later drains the list, shifting the variables and swapping the program. An
// object has at most one entry, so a repeated request overwrites the earlier one.
replace_ob_t *obj_list_replace;

// Depth-first search, in inherit order, of prog's inherited programs for one
// named `name`; adds the variable offsets along the way to *offset.
static program_t *search_inherited(const char *name, program_t *prog, int *offset) {
    for (int i = 0; i < prog->num_inherits; i++) {
        const inherit_entry_t &inh = prog->inherits[i];
        if (!strcmp(inh.program->name, name)) {
            *offset += inh.variable_offset;
            return inh.program;
        }
        // A copy, so that a failed branch leaves *offset alone. With this inherit at 3 and the
        // match at 2 inside it, below goes from 3 to 5.
        int below = *offset + inh.variable_offset;
        if (program_t *found = search_inherited(name, inh.program, &below)) {
            *offset = below;
            return found;
        }
    }
    return nullptr;
}

void request_replace_program(const char *name) {
    object_t *ob = current_object;
    if (!ob) error("replace_program called with no current object\n");
    if (ob == simul_efun_ob) error("replace_program on simul_efun object\n");
    if (object_program(ob)->functional_ref_count) error("cannot replace a program with function references.\n");
    if (*name == '/') name++;
    size_t len = strlen(name);
    bool has_c = len >= 2 && !strcmp(name + len - 2, ".c");
    char file[LOOKUP_NAME_SIZE + 2];
    // At most 2047 characters pass, which with ".c" and the NUL exactly fill the 2050 bytes of
    // file.
    if (len >= LOOKUP_NAME_SIZE) error("program to replace the current with has to be inherited\n");
    memcpy(file, name, len);
    strcpy(file + len, has_c ? "" : ".c");
    int offset = 0;
    program_t *new_prog = search_inherited(file, object_program(ob), &offset);
    if (!new_prog) error("program to replace the current with has to be inherited\n");
    replace_ob_t *r = obj_list_replace;
    while (r && r->ob != ob) r = r->next;
    if (!r) {
        r = static_cast<replace_ob_t *>(xalloc(sizeof(replace_ob_t)));
        r->ob = ob;
        r->next = obj_list_replace;
        obj_list_replace = r;
    }
    r->new_prog = new_prog;
    r->var_offset = offset;
}

// Moves ob's variables for its new program and releases the rest; the
// vacated slots end up as undefined zeros.
static void move_variables(object_t *ob, int old_count, int new_count, int offset) {
    svalue_t *v = ob->variables;
    // With old_count 6, new_count 2 and offset 3, slots 0 to 2 and 5 are freed, 3 and 4 move to 0
    // and 1, and 2 to 5 are overwritten without a second free.
    for (int i = 0; i < offset; i++) free_svalue(&v[i], "replace_programs");
    for (int i = offset + new_count; i < old_count; i++) free_svalue(&v[i], "replace_programs");
    if (offset) memmove(v, v + offset, sizeof(svalue_t) * size_t(new_count));
    for (int i = new_count; i < old_count; i++) v[i] = const0u;
}

void replace_programs() {
    while (obj_list_replace) {
        replace_ob_t *r = obj_list_replace;
        obj_list_replace = r->next;
        object_t *ob = r->ob;
        program_t *old_prog = object_program(ob);
        // A swap record holds the old program; the next swap writes the new one.
        remove_swap_file(ob);
        int old_count = old_prog->num_variables, new_count = r->new_prog->num_variables;
        move_variables(ob, old_count, new_count, r->var_offset);
        // The block is not reallocated, but dealloc_object will subtract a size based on the new
        // program, so the difference comes off here.
        tot_alloc_object_size -= long(sizeof(svalue_t)) * (old_count - new_count);
        // Referenced before old_prog is released, since the inherit entry there may be what keeps
        // it alive.
        ob->prog = reference_prog(r->new_prog, "replace_programs");
        free_prog(old_prog, true);
        if (ob->shadowing) unlink_shadow(ob);
        free(r);
    }
}
