// The backend loop: budget refill, shutdown requests, the descriptor wait,
// queued user commands and the heart-beat cycle, all under the top-level
// error context, to which every error that nothing else catches returns.
#include "driver/backend.h"

#include "core/debug_log.h"
#include "core/error.h"
#include "core/platform.h"
#include "core/process.h"
#include "core/rc.h"
#include "core/xalloc.h"
#include "driver/shutdown.h"
#include "driver/signals.h"
#include "driver/sweep.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "network/comm.h"
#include "network/interactive.h"
#include "network/user_command.h"
#include "network/user_ports.h"
#include "objects/simulate.h"
#include "scheduler/call_out.h"
#include "scheduler/heart_beat.h"
#include "scheduler/poll_set.h"
#include "scheduler/ualarm.h"


void call_heart_beat() {
    heart_beat_flag = 0;
    install_alarm_handler();
    driver_ualarm(HEARTBEAT_INTERVAL_USEC, 0);
    current_time = get_current_time();
    current_interactive = nullptr;
    run_heart_beats(call_heart_beat_function);
    current_prog = nullptr;
    look_for_objects_to_swap();
    call_out();
}

static void announce_ports() {
    debug_message("Initializations complete.\n\n");
    bool any = false;
    for (const port_def_t &p : external_port) {
        if (!p.port) continue;
        debug_message("Accepting connections on port %d.\n", p.port);
        any = true;
    }
    if (!any) debug_message("No external ports specified.\n");
}

static void clear_evaluator_state() {
    current_object = nullptr;
    command_giver = nullptr;
    current_interactive = nullptr;
    previous_ob = nullptr;
    current_prog = nullptr;
    caller_type = 0;
}

// Waits for ready descriptors, or only looks when a cycle is due, and
// serves what is ready. The alarm ends the wait early.
static void wait_for_descriptors() {
    clear_poll_set();
    make_selectmasks();
    if (wait_poll_set(heart_beat_flag ? 0 : BACKEND_WAIT_MS) > 0) process_io();
}

// Runs queued commands, one per user per turn, at most one more than there
// are user slots.
static void run_user_commands() {
    for (int i = 0; i <= max_users; i++)
        if (!process_user_command()) break;
}

static void backend_pass() {
    current_interactive = nullptr;
    eval_cost = max_cost;
    remove_destructed_objects();
    if (orvex_is_being_shut_down) shutdown_orvex(0);
    if (slow_shut_down_to_do) {
        int minutes = slow_shut_down_to_do;
        slow_shut_down_to_do = 0;
        slow_shut_down(minutes);
    }
    wait_for_descriptors();
    run_user_commands();
    if (heart_beat_flag) call_heart_beat();
}

void backend() {
    announce_ports();
    init_user_conn();
    install_sighup_shutdown();
    clear_evaluator_state();
    reset_machine(0);
    error_scope_t scope;
    if (!scope.ok()) fatal("No error context for the backend.\n");
    // The first cycle, which starts the timer, already runs under the
    // top-level context, so its errors are reported like any other.
    bool timer_started = t_flag != 0;
    for (;;) {
        bool completed = scope.run([&] {
            if (!timer_started) {
                timer_started = true;
                call_heart_beat();
            }
            for (;;) backend_pass();
        });
        if (!completed) clear_evaluator_state();
    }
}
