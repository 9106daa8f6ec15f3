// Moving objects and the environment efun. A moved object goes to the head
// of its new environment's inventory; then the objects that meet are
// introduced to each other through init, with the living one of each pair
// as command giver.
#include "objects/move.h"

#include "bytecode/instrs.h"
#include "core/error.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "objects/net_hooks.h"
#include "objects/simulate.h"
#include "values/object.h"

static bool is_living(const object_t *ob) { return ob->flags & O_ENABLE_COMMANDS; }

// Calls ob's init with `giver` as command giver.
static void init_with(object_t *ob, object_t *giver) {
    command_giver = giver;
    apply("init", ob, 0, ORIGIN_DRIVER);
}

// Unlinks item from its environment's inventory, removing the bindings
// between it and the objects it leaves.
static void unlink_from_environment(object_t *item) {
    object_t *old = item->super;
    if (is_living(item)) hook_remove_sent(old, item);
    if (is_living(old)) hook_remove_sent(item, old);
    for (object_t **link = &old->contains; *link;) {
        object_t *s = *link;
        if (s == item) {
            *link = item->next_inv;
            continue;
        }
        if (is_living(s)) hook_remove_sent(item, s);
        if (is_living(item)) hook_remove_sent(s, item);
        link = &s->next_inv;
    }
    item->next_inv = nullptr;
    item->super = nullptr;
}

// The introductions after item arrived in dest.
static void introduce(object_t *item, object_t *dest) {
    if (is_living(item)) {
        init_with(dest, item);
        if ((dest->flags & O_DESTRUCTED) || item->super != dest) return;
    }
    for (object_t *s = dest->contains, *next; s; s = next) {
        next = s->next_inv;
        if (s == item) continue;
        if (s->flags & O_DESTRUCTED) error("An object was destructed at call of init()\n");
        // An init may have moved the remembered next object elsewhere.
        if (s->super != dest) continue;
        if (is_living(s)) {
            init_with(item, s);
            if (item->super != dest) return;
        }
        if (item->flags & O_DESTRUCTED) error("The object to be moved was destructed at call of init()\n");
        if (is_living(item)) {
            init_with(s, item);
            if (item->super != dest) return;
        }
    }
    if (dest->flags & O_DESTRUCTED) error("The destination to move to was destructed at call of init()\n");
    if (is_living(dest)) init_with(item, dest);
}

void move_object(object_t *item, object_t *dest) {
    for (object_t *p = dest; p; p = p->super)
        if (p == item) error("Can't move object inside itself.\n");
    if (item->shadowing) error("Can't move an object that is shadowing.\n");
    if (item->super) unlink_from_environment(item);
    item->next_inv = dest->contains;
    dest->contains = item;
    item->super = dest;
    object_t *save_command_giver = command_giver;
    introduce(item, dest);
    command_giver = save_command_giver;
}
