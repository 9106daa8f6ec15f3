// Clock helpers: wall time, a monotonic microsecond clock and CPU times.
#include "core/platform.h"

#include <ctime>
#include <sys/resource.h>

static int64_t usec_origin;

static int64_t monotonic_usec() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

long get_current_time() { return long(time(nullptr)); }

void init_usec_clock() { usec_origin = monotonic_usec(); }

int64_t get_usec_clock() { return monotonic_usec() - usec_origin; }

void get_cpu_times(long *user_ms, long *system_ms) {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    *user_ms = long(ru.ru_utime.tv_sec) * 1000 + ru.ru_utime.tv_usec / 1000;
    *system_ms = long(ru.ru_stime.tv_sec) * 1000 + ru.ru_stime.tv_usec / 1000;
}
