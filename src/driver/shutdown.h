// The ways the driver stops: at once (stop_driver, installed as the sequence
// behind shutdown_orvex), at the top of the next backend pass
// (start_shutdown_orvex), or as the master decides after memory ran short
// (slow_shut_down, run by the backend loop).
#pragma once

extern volatile int orvex_is_being_shut_down;

// Requests an orderly shutdown; the backend loop honours it. Also the SIGHUP
// handler once the backend has opened its ports.
void start_shutdown_orvex();

// Stops the driver now with `status` as exit status.
[[noreturn]] void stop_driver(int status);

// Asks the master's slow_shutdown (with the number of minutes it may take)
// what to do now that memory ran short; when the master has no such apply
// or answers 0, the driver requests a shutdown.
void slow_shut_down(int minutes);
