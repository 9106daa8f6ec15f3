// The backend loop, the driver's only scheduler, and the heart-beat cycle
// it runs every 2 seconds.
#pragma once

// Longest descriptor wait when no heart-beat cycle is due.
constexpr int BACKEND_WAIT_MS = 60000;

// Announces the ports, opens them, starts the heart-beat timer (unless -t)
// and runs the loop. Never returns.
[[noreturn]] void backend();
// One heart-beat cycle: re-arms the 2-second alarm, refreshes current_time,
// runs the heart beats, the object sweep and the due call-outs. The first
// call starts the timer.
void call_heart_beat();
