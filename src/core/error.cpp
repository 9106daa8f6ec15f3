// error() and fatal(): the texts are built here and handed to the
// evaluator's reporting when it is installed.
#include "core/error.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/debug_log.h"

// error() and error_needs_free() build a starred text in a stack buffer and hand it to
// raise_error_text, which throws when no handler is installed. fatal() never throws: it logs,
// calls the report hook if present and aborts.
raise_hooks_t raise_hooks;
static int in_fatal;

void raise_error_text(const char *text) {
    if (raise_hooks.error_handler) raise_hooks.error_handler(text);
    throw error_exception_t{text};
}

void error(const char *fmt, ...) {
    // Room for the asterisk, 2046 characters and the terminator; longer text is cut.
    char buf[ERROR_TEXT_MAX + 2];
    buf[0] = '*';
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf + 1, sizeof buf - 1, fmt, ap);
    va_end(ap);
    raise_error_text(buf);
}

void error_needs_free(char *text) {
    char buf[ERROR_TEXT_MAX + 2];
    buf[0] = '*';
    snprintf(buf + 1, sizeof buf - 1, "%s", text);
    // Freed here because the raise below never returns; buf already holds the copy.
    free(text);
    raise_error_text(buf);
}

void fatal(const char *fmt, ...) {
    if (in_fatal) {
        debug_message("Fatal error while shutting down.  Aborting.\n");
    } else {
        // Set before the report hook runs, so a fatal() raised inside it takes the short branch
        // instead of recursing.
        in_fatal = 1;
        char buf[ERROR_TEXT_MAX + 2];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        debug_message("******** FATAL ERROR: %s\nOrvex driver attempting to exit gracefully.\n", buf);
        if (raise_hooks.fatal_report) raise_hooks.fatal_report(buf);
        debug_message("crash() in master called successfully.  Aborting.\n");
    }
    // With the default action restored, abort() ends the process without entering an installed
    // handler.
    signal(SIGABRT, SIG_DFL);
    signal(SIGILL, SIG_DFL);
    abort();
}
