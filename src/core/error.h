// Runtime errors: error contexts, raising and reporting, catch and throw,
// call traces, source positions for messages, and fatal errors. An error
// unwinds to the innermost context by throwing error_exception_t.
#pragma once
#include <string>

#include "values/svalue.h"

struct control_stack_t;
struct object_t;
struct program_t;
struct array_t;

// Longest error text after the leading asterisk.
constexpr int ERROR_TEXT_MAX = 2046;
// Longest message the efun error() keeps before its newline.
constexpr int ERROR_EFUN_TEXT_MAX = 2045;

// The one exception type that unwinds an LPC error. `text` is the error
// text with its leading asterisk. Only the owner of an error context
// catches it, and that owner restores the stacks with restore_context().
struct error_exception_t {
    std::string text;
};

// The evaluator state an error unwinds to. Lives in the native frame of the
// function that saved it; linked innermost first.
struct error_context_t {
    control_stack_t *save_csp;
    object_t *save_command_giver;
    svalue_t *save_sp;
    error_context_t *next;
};

// Services of other subsystems that error handling uses. Each is null until
// its subsystem installs it; without them the no-master behaviour applies.
struct error_hooks_t {
    // Calls master apply `fun` with the num_arg values on top of the stack,
    // which it consumes. Returns the result, or null when there is no master
    // or the master lacks the function.
    svalue_t *(*apply_master)(const char *fun, int num_arg);
    // An error escaped a heart beat: switches the running heart beat off
    // (logging and telling its user); nothing when no heart beat runs.
    void (*heart_beat_failed)();
    // Clears the destruct restriction and per-evaluation object counts.
    void (*reset_error_state)();
    // Name and line of the file being compiled; null when none is.
    const char *(*compiling_file)(int *line);
    // Appends the printed form of a value (the general value printer).
    void (*print_value)(const svalue_t *v, std::string *out);
};
extern error_hooks_t error_hooks;

extern error_context_t *current_error_context;
// The value of a failing catch: 1 while a body runs, then the error text
// or the thrown value.
extern svalue_t catch_value;
extern int too_deep_error;
extern int max_eval_error;
// Errors being reported outside a catch; 1 while the master's handler runs.
extern int num_error;
extern int num_mudlib_error;

// Records csp, command_giver and sp and links the context in; false when
// the control stack has no free frame.
bool save_context(error_context_t *econ);
// Unlinks the context (it must be the innermost).
void pop_context(error_context_t *econ);
// Unwinds both stacks to the saved depths, releasing what is popped, and
// restores command_giver. The context stays linked.
void restore_context(error_context_t *econ);

// Raises the runtime error "*<formatted text>"; never returns.
[[noreturn]] void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Raises "*<text>" for a text the caller allocated with xalloc; the text
// is freed before the error unwinds.
[[noreturn]] void error_needs_free(char *text);
// Reports an error whose text (already starting with "*") is given and
// unwinds to the innermost context. Without any context the error is not
// reported and unwinds to the caller's own handler (the process ends as
// fatal when there is none).
[[noreturn]] void error_handler(const char *text);
// The efun throw(): catch_value already holds the thrown value.
[[noreturn]] void throw_error();
// Runs a catch body at `body` under its own context and catch frame and
// pushes the catch's result. Returns true when the body executed a
// "return", which the caller then performs in the function's frame.
bool do_catch(const unsigned char *body);

// Unrecoverable error: logs, asks the master's crash apply, aborts.
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes the call trace to the debug log; returns the name of the
// function that runs in the current frame (or null).
const char *dump_trace(bool how);
// The call trace as an array of mappings, bottom frame first; the caller
// owns the reference.
array_t *get_svalue_trace();

// Source position of `pc` in `prog` as "/file:line" (static buffer).
const char *get_line_number(const unsigned char *pc, const program_t *prog);
// File and line of the current instruction; false without them.
bool get_line_number_info(const char **file, int *line);
bool get_explicit_line_number_info(const unsigned char *pc, const program_t *prog, const char **file, int *line);
// Position text of the current instruction, or null without a program.
const char *get_line_number_if_any();
// Logs "<prefix>program: ..., object: ..., file: ...".
void debug_message_with_location(const char *prefix);
// Appends the printed form of a value, as error texts and traces show it.
void print_svalue(const svalue_t *v, std::string *out);
