// Efuns of the driver itself: shutdown, debug_message, time, random and
// get_config.
#include <cstdlib>

#include "bytecode/instrs.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/process.h"
#include "core/random.h"
#include "core/rc.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/config_value.h"

// Serves driver-wide requests from the value stack, where a missing shutdown argument means status
// 0 and several results overwrite the argument's slot instead of being pushed.
void f_shutdown() {
    int status = st_num_arg ? sp->u.number : 0;
    shutdown_orvex(status);
}

void f_debug_message() {
    debug_message("%s\n", sp->u.string);
    pop_stack();
}

void f_time() { push_number(int32_t(current_time)); }

// Only the number is replaced and the type is left as it is, so the slot must already hold an
// integer.
void f_random() { sp->u.number = random_number(sp->u.number); }

void f_get_config() {
    svalue_t result;
    if (!get_config_item(&result, sp->u.number)) error("Bad argument to get_config()\n");
    *sp = result;
}

void f_set_eval_limit() {
    int r = set_eval_limit(sp->u.number);
    sp->u.number = r;
    sp->subtype = 0;
}
