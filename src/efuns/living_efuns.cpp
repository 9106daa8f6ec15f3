// Efuns of living names: set_living_name, find_living, find_player,
// living and named_livings.
#include <vector>

#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/living.h"
#include "objects/simulate.h"
#include "values/array.h"
#include "values/object.h"

void f_set_living_name() {
    if (current_object) set_living_name(current_object, sp->u.string);
    pop_stack();
}

// Replaces the name on top of the stack by the living object of that name.
static void find_living_efun(int only_users) {
    object_t *ob = find_living_object(sp->u.string, only_users);
    pop_stack();
    if (ob)
        push_object(ob);
    else
        push_number(0);
}

void f_find_living() { find_living_efun(0); }
void f_find_player() { find_living_efun(1); }

void f_living() {
    int result = (sp->u.ob->flags & O_ENABLE_COMMANDS) != 0;
    pop_stack();
    push_number(result);
}

// named_livings(): valid_hide runs LPC code, which may change the table, so
// it is asked (once) after the table was read, with a reference held on
// every object listed.
void f_named_livings() {
    std::vector<object_t *> found;
    list_named_livings(&found);
    bool any_hidden = false;
    for (object_t *ob : found) {
        add_ref(ob, "named_livings");
        any_hidden |= (ob->flags & O_HIDDEN) != 0;
    }
    struct release_t {
        std::vector<object_t *> &obs;
        ~release_t() {
            for (object_t *ob : obs) free_object(ob, "named_livings");
        }
    } release{found};
    bool show_hidden = any_hidden && current_object && valid_hide(current_object);
    int limit = array_size_max(), n = 0;
    for (object_t *ob : found)
        if (n < limit && !(ob->flags & O_DESTRUCTED) && (show_hidden || !(ob->flags & O_HIDDEN))) n++;
    array_t *v = allocate_array(n);
    int i = 0;
    for (object_t *ob : found) {
        if (i == n) break;
        if ((ob->flags & O_DESTRUCTED) || (!show_hidden && (ob->flags & O_HIDDEN))) continue;
        put_object(&v->item[i++], ob, "named_livings");
    }
    check_stack_room(1);
    push_refed_array(v);
}
