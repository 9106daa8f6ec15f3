// Efuns of the driver itself: shutdown, debug_message, time, random and
// get_config.
#include <cstdlib>

#include "core/debug_log.h"
#include "core/error.h"
#include "core/main.h"
#include "core/rc.h"
#include "core/shutdown.h"
#include "efuns/random.h"
#include "interpreter/instrs.h"
#include "interpreter/interpret.h"
#include "values/push.h"

void f_shutdown() {
    int status = st_num_arg ? sp->u.number : 0;
    shutdownOrvex(status);
}

void f_debug_message() {
    debug_message("%s\n", sp->u.string);
    pop_stack();
}

void f_time() { push_number(int32_t(current_time)); }

void f_random() { sp->u.number = random_number(sp->u.number); }

void f_get_config() {
    svalue_t result;
    if (!get_config_item(&result, sp->u.number)) error("Bad argument to get_config()\n");
    *sp = result;
}
