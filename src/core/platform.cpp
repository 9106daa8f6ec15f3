// Clock helpers: wall time, a monotonic microsecond clock and CPU times.
#include "core/platform.h"

#include <ctime>
#include <sys/resource.h>

// Intervals are read from the monotonic clock, so setting the wall clock does not disturb them.
// init_usec_clock must run before get_usec_clock for readings to count from start-up, and
// init_profile_clock sets the factor that turns ticks into microseconds.
static int64_t usec_origin;

static int64_t monotonic_usec() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

long get_current_time() { return long(time(nullptr)); }

void init_usec_clock() { usec_origin = monotonic_usec(); }

int64_t get_usec_clock() { return monotonic_usec() - usec_origin; }

uint64_t profile_mult = 1;
constexpr int64_t PROFILE_CALIBRATION_USEC = 1000;

#if !defined(__x86_64__)
uint64_t get_profile_ticks() { return uint64_t(monotonic_usec()); }
#endif

void init_profile_clock() {
    int64_t t0 = monotonic_usec();
    uint64_t c0 = get_profile_ticks();
    int64_t t1;
    do t1 = monotonic_usec();
    while (t1 - t0 < PROFILE_CALIBRATION_USEC);
    uint64_t ticks = get_profile_ticks() - c0;
    // With 3000000 ticks in 1000 microseconds the factor is (1000 << 20) / 3000000 = 349, and
    // those ticks convert back to 998.
    if (ticks) profile_mult = (uint64_t(t1 - t0) << PROFILE_SHIFT) / ticks;
    // A factor of 0 would turn every tick count into 0 microseconds.
    if (!profile_mult) profile_mult = 1;
}

void get_cpu_times(long *user_ms, long *system_ms) {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    *user_ms = long(ru.ru_utime.tv_sec) * 1000 + ru.ru_utime.tv_usec / 1000;
    *system_ms = long(ru.ru_stime.tv_sec) * 1000 + ru.ru_stime.tv_usec / 1000;
}
