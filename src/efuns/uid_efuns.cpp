// Efuns of uids and euids: getuid, geteuid, seteuid and export_uid.
#include "bytecode/instrs.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/funptr.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/master.h"
#include "objects/uids.h"
#include "values/object.h"

// Replaces the argument on top of the stack by the name of uid, or 0.
static void replace_top_with_uid(const userid_t *uid) {
    pop_stack();
    if (uid)
        push_shared_string(uid->name);
    else
        push_number(0);
}

// The euid of the object owning function pointer funp; none once the owner
// is destructed.
static const userid_t *function_owner_euid(const funptr_t *funp) {
    return funp->owner->flags & O_DESTRUCTED ? nullptr : funp->owner->euid;
}

void f_getuid() { replace_top_with_uid(sp->u.ob->uid); }

void f_geteuid() {
    if (sp->type == T_FUNCTION) {
        replace_top_with_uid(function_owner_euid(sp->u.fp));
        return;
    }
    replace_top_with_uid(sp->u.ob->euid);
}

void f_seteuid() {
    if (sp->type == T_INT) {
        if (sp->u.number) bad_arg(1, F_SETEUID);
        current_object->euid = nullptr;
        sp->u.number = 1;
        return;
    }
    svalue_t *name = sp;
    push_object(current_object);
    check_stack_room(1);
    assign_svalue_no_free(++sp, name);
    svalue_t *answer = apply_master_ob("valid_seteuid", 2);
    if (!master_allows(answer, false)) {
        pop_stack();
        push_number(0);
        return;
    }
    current_object->euid = add_uid(sp->u.string);
    pop_stack();
    push_number(1);
}

void f_export_uid() {
    if (!current_object->euid) error("Illegal to export uid 0\n");
    object_t *ob = sp->u.ob;
    int result = 0;
    if (!ob->euid) {
        ob->uid = current_object->euid;
        result = 1;
    }
    pop_stack();
    push_number(result);
}
