// The heart-beat timer: a one-shot SIGALRM from the interval timer. Its
// handler sets heart_beat_flag and writes one byte into a wake-up pipe, so a
// descriptor wait that begins just after the signal still returns at once.
#pragma once
#include <csignal>
#include <cstdint>

// Time between the starts of two heart-beat cycles.
constexpr int64_t HEARTBEAT_INTERVAL_USEC = 2000000;

// Set by the SIGALRM handler; cleared when a heart-beat cycle starts.
extern volatile sig_atomic_t heart_beat_flag;

// Arms ITIMER_REAL to fire after usec microseconds and then every interval
// microseconds (0: once; usec 0 disarms). Returns the time that was left on
// the previous setting, in microseconds.
int64_t driver_ualarm(int64_t usec, int64_t interval);
// Installs the SIGALRM handler; the first call also opens the wake-up pipe.
void install_alarm_handler();
// Read end of the wake-up pipe (non-blocking): readable once the alarm
// fired since the last drain_alarm_wakeups().
int alarm_wakeup_fd();
// Empties the wake-up pipe.
void drain_alarm_wakeups();
