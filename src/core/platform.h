// The few helpers through which driver code reads the clocks. Nothing else
// in the driver calls time(), gettimeofday() or getrusage() directly.
#pragma once
#include <cstdint>

// Seconds since the epoch.
long get_current_time();
// Microseconds from an arbitrary fixed origin; cheap, monotonic.
int64_t get_usec_clock();
// User and system CPU time of the process, in milliseconds.
void get_cpu_times(long *user_ms, long *system_ms);
// Sets the origin of the microsecond clock (start-up step 1).
void init_usec_clock();
