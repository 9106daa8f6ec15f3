// The efuns on function pointers: evaluate, bind, functionp and
// function_owner.
#include <cstring>

#include "bytecode/program.h"
#include "core/error.h"
#include "core/xalloc.h"
#include "efuns/efuns.h"
#include "interpreter/funptr.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/master.h"
#include "values/object.h"

// A first argument that is not a function is itself the result: only the arguments above it are
// popped. For evaluate(5, 1, 2), num_arg is 3, two values go and 5 stays.
void f_evaluate() {
    int num_arg = st_num_arg;
    svalue_t *f = sp - num_arg + 1;
    if (f->type != T_FUNCTION) {
        pop_n_elems(num_arg - 1);
        return;
    }
    if (!current_object || (current_object->flags & O_DESTRUCTED)) {
        pop_n_elems(num_arg);
        push_undefined();
        return;
    }
    svalue_t *result = call_function_pointer(f->u.fp, num_arg - 1);
    // The call has used up the arguments, so sp is back at the function's slot; its reference is
    // dropped here because the assignment below overwrites the slot without freeing it.
    free_funp(f->u.fp);
    assign_svalue_no_free(sp, result);
}

// Pushes ob, or 0 when there is none or it is destructed.
static void push_live_object(object_t *ob) {
    if (ob && !(ob->flags & O_DESTRUCTED)) push_object(ob);
    else push_number(0);
}

void f_bind() {
    funptr_t *old = (sp - 1)->u.fp;
    object_t *ob = sp->u.ob;
    // Rebinding to the present owner needs no copy and no master check; dropping the object leaves
    // the original pointer as the result.
    if (ob == old->owner) {
        pop_stack();
        return;
    }
    if ((old->kind & FP_KIND_MASK) == FP_LOCAL) error("Illegal to rebind a pointer to a local function.\n");
    if (old->kind & FP_NOT_BINDABLE)
        error("Illegal to rebind a functional that references globals or local functions.\n");
    push_live_object(current_object);
    push_live_object(old->owner);
    push_live_object(ob);
    if (!master_allows(apply_master_ob("valid_bind", 3), false))
        error("Master object denied permission to bind() function pointer.\n");
    funptr_t *copy = static_cast<funptr_t *>(xalloc(sizeof(funptr_t)));
    memcpy(static_cast<void *>(copy), old, sizeof(funptr_t));
    copy->ref = 1;
    copy->owner = ob;  // takes over the argument's reference
    sp--;
    // The byte copy shares the argument array and the program with the old pointer, so both are
    // counted again before free_funp(old) can release them.
    if (copy->args) copy->args->ref++;
    if ((copy->kind & FP_KIND_MASK) == FP_FUNCTIONAL) add_functional_ref(copy->f.functional.prog);
    free_funp(old);
    sp->u.fp = copy;
}

// Gives 0 for a value that is not a function, else the stored kind with two flags worked out at
// call time.
void f_functionp() {
    int kind = 0;
    if (sp->type == T_FUNCTION) {
        const funptr_t *funp = sp->u.fp;
        kind = funp->kind;
        if (funp->args) kind |= FP_HAS_ARGUMENTS;
        if (funp->owner->flags & O_DESTRUCTED) kind |= FP_OWNER_DESTED;
    }
    pop_stack();
    push_number(kind);
}

void f_function_owner() {
    object_t *owner = sp->u.fp->owner;
    // The result is built before the pop, which may free the function pointer; a destructed owner
    // gives 0.
    svalue_t result = const0;
    if (!(owner->flags & O_DESTRUCTED)) put_object(&result, owner, "function_owner");
    pop_stack();
    *++sp = result;
}
