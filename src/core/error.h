// Runtime errors. error() formats "*message" and unwinds to the innermost
// error context by throwing error_exception_t; fatal() ends the process.
#pragma once
#include <string>

// Longest error text after the leading asterisk.
constexpr int ERROR_TEXT_MAX = 2046;

// The one exception type that unwinds an LPC error. `text` is the error
// text with its leading asterisk.
struct error_exception_t {
    std::string text;
};

// Raises the runtime error "*<formatted text>"; never returns.
[[noreturn]] void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Raises an error whose text (already starting with "*") is given.
[[noreturn]] void error_handler(const char *text);
// Unrecoverable error: logs, asks the master's crash apply, aborts.
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

extern int too_deep_error;
extern int max_eval_error;
