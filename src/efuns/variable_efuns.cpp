// Efuns that reach object variables by name: variables (the list of an
// object's variables), fetch_variable and store_variable (a variable of the
// current object, found as restore_object finds it, static ones included).
#include "bytecode/program.h"
#include "compiler/ident.h"
#include "core/check.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "persistence/object_file.h"
#include "values/array.h"
#include "values/object.h"
#include "values/stralloc.h"

// Room for the printed form of one type.
constexpr size_t VARIABLE_TYPE_NAME_SIZE = 64;

// Object variable index of the current object's variable `name`; raises
// "No variable named '%s'!\n" when it has none.
static int current_variable_index(const char *name) {
    const char *shared = findstring(name);
    int type = 0;
    int index = shared && current_object->prog ? find_global_variable(current_object->prog, shared, &type) : -1;
    if (index < 0) error("No variable named '%s'!\n", name);
    ORVEX_ASSERT(index < current_object->prog->num_variables);
    return index;
}

// Fills an array slot holding 0 with a new string holding the printed type.
static void store_type_name(svalue_t *slot, uint16_t type) {
    char buf[VARIABLE_TYPE_NAME_SIZE];
    get_type_name(buf, buf + sizeof buf, type);
    *slot = svalue_t{T_STRING, STRING_MALLOCED, {0}};
    slot->u.string = int_string_copy(buf);
}

void f_variables() {
    int flag = sp->u.number;
    sp--;
    const program_t *prog = object_program(sp->u.ob);
    int n = prog->num_variables;
    array_t *v = allocate_array(n);
    for (int i = 0; i < n; i++) {
        uint16_t type;
        char *name = variable_name_and_type(prog, i, &type);
        svalue_t *slot = &v->item[i];
        if (flag) {
            array_t *pair = allocate_array(2);
            *slot = svalue_t{T_ARRAY, 0, {0}};
            slot->u.arr = pair;
            slot = &pair->item[0];
            store_type_name(&pair->item[1], type);
        }
        *slot = svalue_t{T_STRING, STRING_SHARED, {0}};
        slot->u.string = ref_string(name);
    }
    pop_stack();
    push_refed_array(v);
}

void f_fetch_variable() {
    int index = current_variable_index(sp->u.string);
    free_string_svalue(sp);
    assign_svalue_no_free(sp, &current_object->variables[index]);
}

void f_store_variable() {
    int index = current_variable_index(sp[-1].u.string);
    assign_svalue(&current_object->variables[index], sp);
    pop_2_elems();
}
