// The efun callback convention: reading a callback from an efun's arguments
// and calling it with the efun's values followed by the extra arguments.
#include "interpreter/efun_callback.h"

#include "core/error.h"
#include "interpreter/apply.h"
#include "interpreter/funptr.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "values/object.h"

// Splits an efun's stacked arguments into a callback record, then calls that callback with the
// efun's values. process_efun_callback stores borrowed pointers into the stack; call_efun_callback
// copies the extra arguments above the efun's values and dispatches by pointer or by name. With
// four arguments, a name at position 1 and an object after it, one extra argument remains.
void process_efun_callback(int position, function_to_call_t *ftc, int efun) {
    svalue_t *first = sp - st_num_arg + 1;
    svalue_t *arg = first + position;
    int rest = st_num_arg - position - 1;
    if (arg->type == T_FUNCTION) {
        *ftc = {arg->u.fp, nullptr, nullptr, arg + 1, rest};
        return;
    }
    if (arg->type != T_STRING) bad_argument(arg, T_STRING | T_FUNCTION, position + 1, efun);
    if (!rest) {
        *ftc = {nullptr, arg->u.string, current_object, arg + 1, 0};
        return;
    }
    svalue_t *where = arg + 1;
    object_t *ob = nullptr;
    if (where->type == T_OBJECT) {
        ob = where->u.ob;
    } else if (where->type == T_STRING) {
        ob = eval_hooks.find_visible_object(where->u.string);
    }
    if (!ob || (ob->flags & O_DESTRUCTED)) bad_argument(where, T_OBJECT | T_STRING, position + 2, efun);
    *ftc = {nullptr, arg->u.string, ob, where + 1, rest - 1};
}

svalue_t *call_efun_callback(function_to_call_t *ftc, int n) {
    push_some_svalues(ftc->args, ftc->narg);
    int num_arg = n + ftc->narg;
    if (ftc->fp) return call_function_pointer(ftc->fp, num_arg);
    // Tested on each call, because an earlier call may have destructed the object since the record
    // was filled.
    if (ftc->ob->flags & O_DESTRUCTED) error("Object destructed during efun callback.\n");
    return apply(ftc->name, ftc->ob, num_arg, ORIGIN_EFUN);
}
