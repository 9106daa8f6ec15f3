// The one-shot heart-beat alarm on setitimer(ITIMER_REAL) and its self-pipe.
// The handler only stores the flag and writes a byte; it keeps errno.
#include "scheduler/ualarm.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "core/error.h"

volatile sig_atomic_t heart_beat_flag;

constexpr int64_t USEC_PER_SEC = 1000000;

// Both ends non-blocking: a full pipe drops the byte, which changes nothing
// since the reader only needs one.
static int wakeup_pipe[2] = {-1, -1};

static void sigalrm_handler(int) {
    int saved_errno = errno;
    heart_beat_flag = 1;
    const char byte = 1;
    // A failed write means the pipe is full: a wake-up is pending already.
    ssize_t written = write(wakeup_pipe[1], &byte, 1);
    (void)written;
    errno = saved_errno;
}

static timeval to_timeval(int64_t usec) {
    timeval tv;
    tv.tv_sec = time_t(usec / USEC_PER_SEC);
    tv.tv_usec = suseconds_t(usec % USEC_PER_SEC);
    return tv;
}

int64_t driver_ualarm(int64_t usec, int64_t interval) {
    itimerval now, old;
    now.it_value = to_timeval(usec);
    now.it_interval = to_timeval(interval);
    if (setitimer(ITIMER_REAL, &now, &old) < 0) return 0;
    return int64_t(old.it_value.tv_sec) * USEC_PER_SEC + old.it_value.tv_usec;
}

void install_alarm_handler() {
    if (wakeup_pipe[0] < 0 && pipe2(wakeup_pipe, O_NONBLOCK | O_CLOEXEC) < 0)
        fatal("Cannot create the heart-beat wake-up pipe.\n");
    struct sigaction sa {};
    sa.sa_handler = sigalrm_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &sa, nullptr);
}

int alarm_wakeup_fd() { return wakeup_pipe[0]; }

void drain_alarm_wakeups() {
    char buf[64];
    while (read(wakeup_pipe[0], buf, sizeof buf) > 0) {
    }
}
