// Raising and reporting runtime errors, error contexts, catch and throw.
// Reporting runs before the unwinding: the master's error_handler sees the
// stacks as they were when the error happened.
#include "core/error.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/debug_log.h"
#include "core/xalloc.h"
#include "compiler/program.h"
#include "interpreter/eoperators.h"
#include "interpreter/instrs.h"
#include "interpreter/interpret.h"
#include "values/push.h"

error_hooks_t error_hooks;
error_context_t *current_error_context;
svalue_t catch_value = {T_INT, 0, {0}};
int too_deep_error;
int max_eval_error;
int num_error;
int num_mudlib_error;
static int in_fatal;

bool save_context(error_context_t *econ) {
    if (csp == &control_stack[CFG_MAX_CALL_DEPTH - 1]) return false;
    econ->save_csp = csp;
    econ->save_command_giver = command_giver;
    econ->save_sp = sp;
    econ->next = current_error_context;
    current_error_context = econ;
    return true;
}

void pop_context(error_context_t *econ) { current_error_context = econ->next; }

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

void error(const char *fmt, ...) {
    char buf[ERROR_TEXT_MAX + 2];
    buf[0] = '*';
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf + 1, sizeof buf - 1, fmt, ap);
    va_end(ap);
    error_handler(buf);
}

void error_needs_free(char *text) {
    char buf[ERROR_TEXT_MAX + 2];
    buf[0] = '*';
    snprintf(buf + 1, sizeof buf - 1, "%s", text);
    free(text);
    error_handler(buf);
}

void throw_error() {
    error_context_t *econ = current_error_context;
    if (econ && in_catch(econ)) unwind("*throw");
    // Nothing will receive the value.
    free_svalue(&catch_value, "throw");
    catch_value = const0;
    error("Throw with no catch.\n");
}

void f_throw() {
    free_svalue(&catch_value, "throw");
    catch_value = *sp--;
    throw_error();
}

void f_error() {
    const char *msg = sp->u.string;
    size_t len = svalue_strlen(sp);
    if (len && msg[len - 1] == '\n') len--;
    if (len > size_t(ERROR_EFUN_TEXT_MAX)) len = ERROR_EFUN_TEXT_MAX;
    char buf[ERROR_EFUN_TEXT_MAX + 3];
    buf[0] = '*';
    memcpy(buf + 1, msg, len);
    buf[len + 1] = '\n';
    buf[len + 2] = '\0';
    error_handler(buf);
}

bool do_catch(const unsigned char *body) {
    error_context_t econ;
    if (!save_context(&econ)) error("Can't catch too deep recursion error.\n");
    // save_context left a free frame, so this push cannot fail.
    push_control_stack(FRAME_CATCH);
    free_svalue(&catch_value, "catch");
    catch_value = const1;
    bool returned;
    try {
        returned = eval_instruction(body);
    } catch (const error_exception_t &) {
        restore_context(&econ);
        *++sp = catch_value;
        catch_value = const1;
        pop_context(&econ);
        if (max_eval_error) error("Can't catch eval cost too big error.\n");
        if (too_deep_error) error("Can't catch too deep recursion error.\n");
        return false;
    }
    pop_context(&econ);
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
        int line;
        const char *file = error_hooks.compiling_file ? error_hooks.compiling_file(&line) : nullptr;
        if (file) debug_message("(occured during compilation of %s at line %d)\n", file, line);
        if (current_object) debug_message("(current object was /%s)\n", current_object->obname);
        dump_trace(true);
        if (error_hooks.apply_master && sp + 3 < end_of_stack) {
            error_context_t econ;
            if (save_context(&econ)) {
                try {
                    copy_and_push_string(buf);
                    if (command_giver) push_object(command_giver); else push_undefined();
                    if (current_object) push_object(current_object); else push_undefined();
                    error_hooks.apply_master("crash", 3);
                } catch (const error_exception_t &) {
                    restore_context(&econ);
                }
                pop_context(&econ);
            }
        }
        debug_message("crash() in master called successfully.  Aborting.\n");
    }
    signal(SIGABRT, SIG_DFL);
    signal(SIGILL, SIG_DFL);
    abort();
}
