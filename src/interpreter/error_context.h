// Reporting runtime errors: error contexts, the master's error handler,
// catch and throw, call traces and source positions for messages. An error
// unwinds to the innermost context by throwing error_exception_t.
#pragma once
#include <string>

#include "core/error.h"
#include "values/svalue.h"

struct control_stack_t;
struct object_t;
struct program_t;
struct array_t;

// Longest message the efun error() keeps before its newline.
constexpr int ERROR_EFUN_TEXT_MAX = 2045;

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
// the control stack has no free frame (the context is then not linked).
[[nodiscard]] bool save_context(error_context_t *econ);
// Unlinks the context (it must be the innermost).
void pop_context(error_context_t *econ);
// Unwinds both stacks to the saved depths, releasing what is popped, and
// restores command_giver. The context stays linked.
void restore_context(error_context_t *econ);

// An error context that is linked in while this record lives: made by the
// constructor, unlinked by the destructor (also when an error passes
// through it). `run` executes a body under it: true when the body
// completed, false when an error (already reported) unwound to here, after
// the stacks were restored to their depth at the scope's start.
struct error_scope_t {
    error_context_t econ;
    bool linked;

    error_scope_t() : linked(save_context(&econ)) {}
    ~error_scope_t() {
        if (linked) pop_context(&econ);
    }
    error_scope_t(const error_scope_t &) = delete;
    error_scope_t &operator=(const error_scope_t &) = delete;

    // False when no control frame was free for the context: nothing runs.
    [[nodiscard]] bool ok() const { return linked; }

    template <class Body>
    bool run(Body &&body) {
        if (!linked) return false;
        try {
            body();
            return true;
        } catch (const error_exception_t &) {
            restore_context(&econ);
            return false;
        }
    }
};

// Runs `body` under its own error context: true when it completed, false
// when an error unwound it (or no frame was free for the context).
template <class Body>
bool run_protected(Body &&body) {
    error_scope_t scope;
    return scope.run(body);
}

// Reports an error whose text (already starting with "*") is given and
// unwinds to the innermost context. Without any context the error is not
// reported and unwinds to the caller's own handler (the process ends as
// fatal when there is none). Installed behind error() by
// install_error_reporting.
[[noreturn]] void error_handler(const char *text);
void install_error_reporting();
// The efun throw(): catch_value already holds the thrown value.
[[noreturn]] void throw_error();
// Runs a catch body at `body` under its own context and catch frame and
// pushes the catch's result. Returns true when the body executed a
// "return", which the caller then performs in the function's frame.
bool do_catch(const unsigned char *body);

// Writes the call trace to the debug log; returns the name of the
// function that runs in the current frame (or null).
const char *dump_trace(bool how);
// The call trace as an array of mappings, bottom frame first; the caller
// owns the reference.
array_t *get_svalue_trace();

// What one frame of the control stack runs: its program and object (either
// may be null), the name of its function ("CATCH" for a catch frame,
// "<function>" for a function-pointer frame) and the origin of its call.
struct frame_info_t {
    program_t *prog;
    object_t *ob;
    const char *function;
    uint16_t origin;
};
// f lies between control_stack and csp.
frame_info_t frame_info(const control_stack_t *f);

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
