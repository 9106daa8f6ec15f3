// Immediate and requested shutdown.
#include "driver/shutdown.h"

#include <cstdio>
#include <cstdlib>

#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "network/output.h"
#include "network/sockets.h"
#include "network/user_ports.h"
#include "objects/master.h"
#include "objects/message.h"
#include "objects/swap.h"

// Volatile because the SIGHUP handler can set it between any two instructions of the backend loop,
// which tests it on each pass.
volatile int orvex_is_being_shut_down;

void start_shutdown_orvex() { orvex_is_being_shut_down = 1; }

// Shouts text to every living object, with errors of the receivers caught.
static void shout_safely(const char *text) {
    // An error that escapes shout_string ends here, so stop_driver still reaches exit and
    // slow_shut_down still restores the objects it saved.
    run_protected([text] { shout_string(text); });
}

void stop_driver(int status) {
    shout_safely("Orvex driver shouts: shutting down immediately.\n");
    ipc_remove();
    close_all_lpc_sockets();
    flush_all_users();
    unlink_swap_file();
    fflush(stdout);
    exit(status);
}

void slow_shut_down(int minutes) {
    push_number(minutes);
    svalue_t *answer = apply_master_ob("slow_shutdown", 1);
    if (answer == APPLY_NO_MASTER) return;
    // Null or integer 0 goes on to the shutdown; an answer of 5, or one that is no integer, leaves
    // the driver running with nothing shouted.
    if (answer && !(answer->type == T_INT && answer->u.number == 0)) return;
    object_t *save_command_giver = command_giver, *save_current_object = current_object;
    command_giver = nullptr;
    current_object = nullptr;
    shout_safely("Orvex driver shouts: Out of memory.\n");
    command_giver = save_command_giver;
    current_object = save_current_object;
    start_shutdown_orvex();
}
