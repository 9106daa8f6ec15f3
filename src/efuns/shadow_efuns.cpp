// Efuns of shadows and program replacement: shadow, query_shadowing,
// remove_shadow and replace_program.
#include "bytecode/instrs.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/replace_program.h"
#include "objects/shadow.h"
#include "values/object.h"

// Replaces the top of the stack by ob (or 0); ob stays alive through it.
static void replace_top_with_object(object_t *ob) {
    if (ob) add_ref(ob, "shadow efun");
    pop_stack();
    if (!ob) {
        push_number(0);
        return;
    }
    push_object(ob);
    free_object(ob, "shadow efun");
}

void f_shadow() {
    int flag = sp->u.number;
    sp--;
    object_t *ob = sp->u.ob;
    replace_top_with_object(flag ? shadow_object(ob) : ob->shadowed);
}

void f_query_shadowing() {
    object_t *ob = sp->type == T_OBJECT ? sp->u.ob->shadowing : nullptr;
    replace_top_with_object(ob);
}

void f_remove_shadow() {
    object_t *ob = sp->u.ob;
    int result = ob->shadowing != nullptr;
    if (result) unlink_shadow(ob);
    pop_stack();
    push_number(result);
}

void f_replace_program() {
    request_replace_program(sp->u.string);
    pop_stack();
}
