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

// The profiling clock of call frames: a raw tick counter read without a
// system call (the processor's time-stamp counter on x86-64, the vDSO
// monotonic clock elsewhere), converted to microseconds on demand.
#if defined(__x86_64__)
inline uint64_t get_profile_ticks() { return __builtin_ia32_rdtsc(); }
#else
uint64_t get_profile_ticks();
#endif
// Ticks to microseconds: multiply by profile_mult, then shift right by
// PROFILE_SHIFT; inline because every returning function frame converts.
constexpr int PROFILE_SHIFT = 20;
extern uint64_t profile_mult;
// Microseconds in a number of profile ticks.
inline uint64_t profile_ticks_to_usec(uint64_t ticks) {
    return uint64_t((unsigned __int128)ticks * profile_mult >> PROFILE_SHIFT);
}
// Measures the tick rate (about a millisecond, once at start-up).
void init_profile_clock();
