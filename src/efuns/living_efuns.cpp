// Efuns of living names: set_living_name, find_living, find_player and
// living.
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/living.h"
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
