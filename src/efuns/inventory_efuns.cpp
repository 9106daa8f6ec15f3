// Efuns that look into inventories: present, first_inventory and
// next_inventory. The walks skip hidden objects the caller may not see.
#include "bytecode/instrs.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/present.h"
#include "objects/simulate.h"
#include "values/object.h"

// Pushes ob, or 0 for null.
static void push_found(object_t *ob) {
    if (ob)
        push_object(ob);
    else
        push_number(0);
}

void f_present() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    object_t *env = num_arg > 1 && arg[1].type == T_OBJECT ? arg[1].u.ob : nullptr;
    object_t *found = object_present(&arg[0], env);
    if (found) add_ref(found, "present");
    pop_n_elems(num_arg);
    push_found(found);
    if (found) free_object(found, "present");
}

// The first object from ob on that the current object may see, or null.
static object_t *first_visible(object_t *ob) {
    while (ob && !object_visible(ob)) ob = ob->next_inv;
    return ob;
}

void f_first_inventory() {
    object_t *ob = sp->type == T_OBJECT ? sp->u.ob : find_object(sp->u.string);
    if (!ob) bad_arg(1, F_FIRST_INVENTORY);
    object_t *first = first_visible(ob->contains);
    if (first) add_ref(first, "first_inventory");
    pop_stack();
    push_found(first);
    if (first) free_object(first, "first_inventory");
}

void f_next_inventory() {
    object_t *next = first_visible(sp->u.ob->next_inv);
    if (next) add_ref(next, "next_inventory");
    pop_stack();
    push_found(next);
    if (next) free_object(next, "next_inventory");
}
