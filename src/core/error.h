// Raising errors: the one exception type that unwinds an LPC error, error()
// and fatal(). Reporting an error (the master's handler, catch, traces) is
// the evaluator's work, reached through raise_hooks.
#pragma once
#include <string>

// Longest error text after the leading asterisk.
constexpr int ERROR_TEXT_MAX = 2046;

// The one exception type that unwinds an LPC error. `text` is the error
// text with its leading asterisk. Only the owner of an error context
// catches it, and that owner restores the stacks with restore_context().
struct error_exception_t {
    std::string text;
};

// What raising an error asks of the evaluator. Null until the evaluator
// installs it: error() then only throws, and fatal() only logs.
struct raise_hooks_t {
    // Reports the error (text starting with "*") and unwinds; never returns.
    void (*error_handler)(const char *text);
    // Writes what the evaluator knows of a fatal error (compilation, current
    // object, trace) and offers it to the master's crash apply.
    void (*fatal_report)(const char *text);
};
extern raise_hooks_t raise_hooks;

// Raises the runtime error "*<formatted text>"; never returns.
[[noreturn]] void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Raises "*<text>" for a text the caller allocated with xalloc; the text
// is freed before the error unwinds.
[[noreturn]] void error_needs_free(char *text);
// Reports an error whose text (already starting with "*") is given and
// unwinds to the innermost context.
[[noreturn]] void raise_error_text(const char *text);
// Unrecoverable error: logs, asks the master's crash apply, aborts.
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
