// The backend loop, the driver's only scheduler, and the heart-beat cycle
// it runs every 2 seconds.
#pragma once

// What the loop asks of the network layer; each entry is null until the
// network installs it, and the loop then only waits on the timer.
struct backend_net_hooks_t {
    // Opens the listening ports.
    void (*init_user_conn)();
    // Adds every descriptor to wait on to the poll set (add_poll_fd).
    void (*make_selectmasks)();
    // Serves the descriptors the wait found ready.
    void (*process_io)();
    // Runs the next queued command of one user in the rotating scan;
    // returns 1 when it ran one, 0 when no user had a command.
    int (*process_user_command)();
    // Number of user slots.
    int (*max_users)();
};
extern backend_net_hooks_t backend_net_hooks;

// Longest descriptor wait when no heart-beat cycle is due.
constexpr int BACKEND_WAIT_MS = 60000;

// Announces the ports, opens them, starts the heart-beat timer (unless -t)
// and runs the loop. Never returns.
[[noreturn]] void backend();
// One heart-beat cycle: re-arms the 2-second alarm, refreshes current_time,
// runs the heart beats, the object sweep and the due call-outs. The first
// call starts the timer.
void call_heart_beat();
