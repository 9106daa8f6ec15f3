// The shadow checks, in the order they are made, and the chain links.
#include "objects/shadow.h"

#include "bytecode/program.h"
#include "core/error.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/master.h"
#include "values/object.h"

// Raises the nomask error when `me` defines a function that ob's program
// (with what it inherits) declares nomask.
static void check_nomask(object_t *me, object_t *ob) {
    program_t *mine = object_program(me);
    program_t *theirs = object_program(ob);
    for (int i = 0; i < mine->num_defined_functions; i++) {
        const char *name = mine->defined_functions[i].name;
        if (name[0] == '#') continue;
        function_lookup_t found;
        if (!find_function_by_name(theirs, name, false, &found)) continue;
        // The function may come from an inherited program, whose own slot numbers start at 0, so
        // its offset within ob's program is added: offset 10 and slot 3 read function_flags[13].
        int slot = found.function_offset + found.prog->defined_functions[found.index].slot;
        if (theirs->function_flags[slot] & MOD_NOMASK) error("Illegal to shadow 'nomask' function \"%s\".\n", name);
    }
}

// The checks of shadow(); true when the master accepts.
static bool validate_shadowing(object_t *ob) {
    object_t *me = current_object;
    // This check and the next ensure that the current object is in no chain, so linking it later
    // overwrites no existing link.
    if (me->shadowing) error("shadow: Already shadowing.\n");
    if (me->shadowed) error("shadow: Can't shadow when shadowed.\n");
    if (me->super) error("shadow: The shadow must not reside inside another object.\n");
    if (ob == master_ob) error("shadow: cannot shadow the master object.\n");
    if (ob->shadowing) error("shadow: Can't shadow a shadow.\n");
    check_nomask(me, ob);
    push_object(ob);
    svalue_t *answer = apply_master_ob("valid_shadow", 1);
    // The master's answer comes from running code that may destruct ob, so the flag is tested
    // before the answer counts; shadow_object tests the current object for the same reason.
    if (ob->flags & O_DESTRUCTED) return false;
    return master_allows(answer, false);
}

object_t *shadow_object(object_t *ob) {
    if (ob == current_object) error("shadow: Can't shadow self\n");
    if (!validate_shadowing(ob) || (current_object->flags & O_DESTRUCTED)) return nullptr;
    // A new shadow goes on top of the chain: if B already shadows ob, the current object is linked
    // to B, and B is returned.
    object_t *top = ob;
    while (top->shadowed) top = top->shadowed;
    current_object->shadowing = top;
    top->shadowed = current_object;
    return top;
}

void unlink_shadow(object_t *ob) {
    object_t *below = ob->shadowing, *above = ob->shadowed;
    // With A shadowed by B and B by C, removing B links A and C directly; at either end of a chain
    // the neighbour receives null.
    if (below) below->shadowed = above;
    if (above) above->shadowing = below;
    ob->shadowing = ob->shadowed = nullptr;
}
