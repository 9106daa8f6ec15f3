// Raising runtime errors and fatal errors.
#include "core/error.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/debug_log.h"

int too_deep_error;
int max_eval_error;
static int in_fatal;

void error_handler(const char *text) { throw error_exception_t{text}; }

void error(const char *fmt, ...) {
    char buf[ERROR_TEXT_MAX + 2];
    buf[0] = '*';
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf + 1, sizeof buf - 1, fmt, ap);
    va_end(ap);
    error_handler(buf);
}

void fatal(const char *fmt, ...) {
    if (in_fatal) {
        debug_message("Fatal error while shutting down.  Aborting.\n");
    } else {
        in_fatal = 1;
        char buf[ERROR_TEXT_MAX + 2];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        debug_message("******** FATAL ERROR: %s\nOrvex driver attempting to exit gracefully.\n", buf);
    }
    signal(SIGABRT, SIG_DFL);
    signal(SIGILL, SIG_DFL);
    abort();
}
