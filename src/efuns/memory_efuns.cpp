// The memory efuns: memory_info (one object, or the driver's tables),
// memory_summary (bytes per variable, summed per program) and
// malloc_status.
#include "bytecode/program.h"
#include "efuns/efuns.h"
#include "efuns/memory_size.h"
#include "efuns/mud_status.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/simulate.h"
#include "values/mapping.h"
#include "values/object.h"

void f_memory_info() {
    if (!st_num_arg) {
        push_number(driver_memory());
        return;
    }
    int bytes = object_memory(sp->u.ob);
    pop_stack();
    push_number(bytes);
}

// The value slot of m for the shared string `name`, kept when present and
// the undefined zero when new.
static svalue_t *entry_for(mapping_t *m, char *name) {
    svalue_t key{T_STRING, STRING_SHARED, {0}};
    key.u.string = name;
    return find_for_insert(m, &key, 0);
}

// The mapping of variable figures that `summary` holds for prog, made on
// first use.
static mapping_t *program_entry(mapping_t *summary, const program_t *prog) {
    svalue_t *slot = entry_for(summary, prog->name);
    if (slot->type != T_MAPPING) {
        *slot = svalue_t{T_MAPPING, 0, {0}};
        slot->u.map = allocate_mapping(0);
    }
    return slot->u.map;
}

void f_memory_summary() {
    mapping_t *summary = allocate_mapping(0);
    check_stack_room(1);
    push_refed_mapping(summary);
    for (object_t *ob = obj_list; ob; ob = ob->next_all) {
        const program_t *prog = object_program(ob);
        if (!prog) continue;
        mapping_t *vars = program_entry(summary, prog);
        for (int i = 0; i < prog->num_variables; i++) {
            value_memory_t walk;
            add_value_memory(&walk, &ob->variables[i]);
            svalue_t *figure = entry_for(vars, variable_name(prog, i));
            int64_t sum = int64_t(figure->u.number) + walk.bytes;
            *figure = make_int_svalue(memory_figure(sum));
        }
    }
}

void f_malloc_status() { push_constant_string("Using system malloc.\n"); }
