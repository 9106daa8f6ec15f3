// The efuns move_object() and environment(). A move costs the budget for
// the walk it makes: the destination's environments (checked for the moved
// object) and the objects inside it (offered to init).
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/move.h"
#include "objects/simulate.h"
#include "values/object.h"

void f_move_object() {
    if (current_object->flags & O_DESTRUCTED) error("move_object(): can't move a destructed object\n");
    object_t *dest;
    if (sp->type == T_OBJECT) {
        dest = sp->u.ob;
    } else {
        dest = find_object(sp->u.string);
        if (!dest || !object_visible(dest)) error("move_object failed: could not find destination\n");
    }
    size_t steps = 0;
    for (const object_t *p = dest; p; p = p->super) steps++;
    for (const object_t *p = dest->contains; p; p = p->next_inv) steps++;
    charge_eval_steps(steps);
    move_object(current_object, dest);
    pop_stack();
}

void f_environment() {
    object_t *ob = current_object;
    if (st_num_arg) {
        ob = sp->type == T_OBJECT ? sp->u.ob : nullptr;
        pop_stack();
    }
    if (ob && (ob->flags & O_DESTRUCTED)) error("environment() of destructed object.\n");
    if (ob && ob->super)
        push_object(ob->super);
    else
        push_number(0);
}
