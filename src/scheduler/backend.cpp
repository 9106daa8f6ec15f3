// The backend loop in its first form: it announces the ports, switches
// SIGHUP to an orderly shutdown, and then, once a second or whenever a signal
// arrives, refills the budget, frees destructed objects, performs pending
// program replacements and honours shutdown requests. Connections, heart
// beats and call_outs join it with their subsystems.
#include "scheduler/backend.h"

#include <unistd.h>

#include "core/debug_log.h"
#include "core/error.h"
#include "core/main.h"
#include "core/rc.h"
#include "core/shutdown.h"
#include "core/signals.h"
#include "core/xalloc.h"
#include "objects/simulate.h"

// Seconds the loop sleeps when nothing wakes it.
constexpr unsigned BACKEND_IDLE_SECONDS = 1;

// One turn of the loop; an error raised in it has been reported already.
static void backend_pass() {
    eval_cost = max_cost;
    remove_destructed_objects();
    if (Orvex_is_being_shut_down) shutdownOrvex(0);
    if (slow_shut_down_to_do) {
        int minutes = slow_shut_down_to_do;
        slow_shut_down_to_do = 0;
        slow_shut_down(minutes);
    }
}

void backend() {
    debug_message("Initializations complete.\n\n");
    bool any_port = false;
    for (const port_def_t &p : external_port) {
        if (!p.port) continue;
        debug_message("Accepting connections on port %d.\n", p.port);
        any_port = true;
    }
    if (!any_port) debug_message("No external ports specified.\n");
    install_sighup_shutdown();
    error_context_t econ;
    save_context(&econ);
    for (;;) {
        try {
            backend_pass();
        } catch (const error_exception_t &) {
            restore_context(&econ);
        }
        sleep(BACKEND_IDLE_SECONDS);
    }
}
