// Reporting runtime errors, error contexts, catch and throw. Reporting runs
// before the unwinding: the master's error_handler sees the stacks as they
// were when the error happened.
#include "interpreter/error_context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "bytecode/instrs.h"
#include "bytecode/program.h"
#include "core/check.h"
#include "core/debug_log.h"
#include "core/xalloc.h"
#include "interpreter/eoperators.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"

error_hooks_t error_hooks;
error_context_t *current_error_context;
svalue_t catch_value = {T_INT, 0, {0}};
int too_deep_error;
int max_eval_error;
int num_error;
int num_mudlib_error;

// A context lives in the native frame of its owner (an error_scope_t, say),
// which unlinks it before that frame ends; the compiler cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
bool save_context(error_context_t *econ) {
    if (csp == &control_stack[CFG_MAX_CALL_DEPTH - 1]) return false;
    econ->save_csp = csp;
    econ->save_command_giver = command_giver;
    econ->save_sp = sp;
    econ->next = current_error_context;
    current_error_context = econ;
    return true;
}
#pragma GCC diagnostic pop

void pop_context(error_context_t *econ) {
    ORVEX_ASSERT(econ == current_error_context);
    current_error_context = econ->next;
}

void restore_context(error_context_t *econ) {
    command_giver = econ->save_command_giver;
    if (csp > econ->save_csp) {
        control_stack_t *target = econ->save_csp + 1;
        // The frame being popped ran the program its successor saved.
        if (csp > target) current_prog = (target + 1)->saved_prog;
        csp = target;
        pop_control_stack();
    }
    num_varargs = 0;
    release_lvalue_hold();
    while (sp > econ->save_sp) pop_stack();
}

// Whether the innermost context belongs to a catch whose frame is live.
static bool in_catch(const error_context_t *econ) {
    control_stack_t *above = econ->save_csp + 1;
    return csp >= above && (above->framekind & FRAME_KIND_MASK) == FRAME_CATCH;
}

[[noreturn]] static void unwind(const char *text) { throw error_exception_t{text}; }

// Builds the mapping handed to the master's error_handler.
static mapping_t *error_mapping(const char *text) {
    mapping_t *m = allocate_mapping(6);
    add_mapping_string(m, "error", text);
    if (current_prog) add_mapping_shared_string(m, "program", current_prog->name);
    if (current_object) add_mapping_object(m, "object", current_object);
    array_t *trace = get_svalue_trace();
    add_mapping_array(m, "trace", trace);
    free_array(trace);
    const char *file;
    int line;
    if (get_line_number_info(&file, &line)) {
        add_mapping_string(m, "file", file);
        add_mapping_pair(m, "line", line);
    }
    return m;
}

// Logs an error that no master handler takes, with location and trace.
static void log_error_trace(const char *prefix, const char *text) {
    std::string head(prefix);
    head += text;
    debug_message_with_location(head.c_str());
    dump_trace(true);
}

// Reports an error to the master's error_handler (with the caught flag when
// caught), or to the debug log when there is no handler.
static void mudlib_error_handler(const char *text, bool caught) {
    svalue_t *ret = nullptr;
    if (error_hooks.apply_master) {
        push_refed_mapping(error_mapping(text));
        if (caught) push_number(1);
        ret = error_hooks.apply_master("error_handler", caught ? 2 : 1);
    }
    if (!ret) {
        log_error_trace("No error handler for error: ", text);
    } else if (ret->type == T_STRING) {
        debug_message_text(ret->u.string);
    }
}

// Reports an error that happened while the master's handler was running.
static void error_in_error_handler(const char *text) {
    log_error_trace("Error in error handler: ", text);
    num_mudlib_error = 0;
}

// An error that no handler at all catches ends the process as fatal.
[[noreturn]] static void uncaught_error() { fatal("LONGJMP failed or no error context for error.\n"); }

void error_handler(const char *text) {
    if (error_hooks.reset_error_state) error_hooks.reset_error_state();
    error_context_t *econ = current_error_context;
    if (!econ) {
        // Driver code outside any evaluation (start-up, tables) catches
        // the error itself; nothing is reported.
        std::set_terminate(uncaught_error);
        unwind(text);
    }
    if (in_catch(econ)) {
        if (num_mudlib_error) {
            error_in_error_handler(text);
        } else {
            num_mudlib_error = 1;
            try {
                mudlib_error_handler(text, true);
            } catch (const error_exception_t &) {
                num_mudlib_error = 0;
                throw;
            }
            num_mudlib_error = 0;
        }
        free_svalue(&catch_value, "caught error");
        catch_value.type = T_STRING;
        catch_value.subtype = STRING_MALLOCED;
        catch_value.u.string = int_string_copy_n(text, strlen(text));
        unwind(text);
    }
    max_eval_error = 0;
    too_deep_error = 0;
    if (num_error > 0) {
        debug_message("Error '%s' while trying to print error trace -- trace suppressed.\n", text);
        unwind(text);
    }
    num_error++;
    // A second error while this one is reported unwinds past us: the
    // counters and the heart beat are settled on that path too.
    try {
        if (num_mudlib_error) {
            error_in_error_handler(text);
        } else {
            num_mudlib_error = 1;
            mudlib_error_handler(text, false);
            num_mudlib_error = 0;
        }
    } catch (const error_exception_t &) {
        num_mudlib_error = 0;
    }
    if (error_hooks.heart_beat_failed) error_hooks.heart_beat_failed();
    num_error--;
    unwind(text);
}

void throw_error() {
    error_context_t *econ = current_error_context;
    if (econ && in_catch(econ)) unwind("*throw");
    // Nothing will receive the value.
    free_svalue(&catch_value, "throw");
    catch_value = const0;
    error("Throw with no catch.\n");
}

bool do_catch(const unsigned char *body) {
    bool returned = false;
    bool completed;
    {
        error_scope_t scope;
        if (!scope.ok()) error("Can't catch too deep recursion error.\n");
        // The scope left a free frame, so this push cannot fail.
        push_control_stack(FRAME_CATCH);
        free_svalue(&catch_value, "catch");
        catch_value = const1;
        completed = scope.run([&] { returned = eval_instruction(body); });
        if (!completed) {
            *++sp = catch_value;
            catch_value = const1;
        }
    }
    if (!completed) {
        if (max_eval_error) error("Can't catch eval cost too big error.\n");
        if (too_deep_error) error("Can't catch too deep recursion error.\n");
        return false;
    }
    if (returned) {
        // A "return" in the body: leave the catch frame, then let the
        // caller perform that return in the function's own frame.
        const unsigned char *ret_pc = pc;
        catch_value = const0;
        pop_control_stack();
        pc = ret_pc;
    }
    return returned;
}

// The evaluator's part of a fatal error: where it happened, the trace, and
// the master's crash apply.
static void fatal_report(const char *buf) {
    int line;
    const char *file = error_hooks.compiling_file ? error_hooks.compiling_file(&line) : nullptr;
    if (file) debug_message("(occured during compilation of %s at line %d)\n", file, line);
    if (current_object) debug_message("(current object was /%s)\n", current_object->obname);
    dump_trace(true);
    if (error_hooks.apply_master && sp + 3 < end_of_stack) {
        (void)run_protected([&] {
            copy_and_push_string(buf);
            if (command_giver) push_object(command_giver); else push_undefined();
            if (current_object) push_object(current_object); else push_undefined();
            error_hooks.apply_master("crash", 3);
        });
    }
}

void install_error_reporting() {
    raise_hooks.error_handler = error_handler;
    raise_hooks.fatal_report = fatal_report;
}
