// notify_fail messages. A message is a shared string, a function a counted
// pointer; either belongs to the connection until the next command starts,
// a new notify_fail replaces it, or the parser writes it.
#include "network/notify_fail.h"

#include "core/process.h"
#include "interpreter/funptr.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "network/interactive.h"
#include "objects/message.h"
#include "objects/object_hold.h"
#include "values/object.h"

// Keeps at most one failure message or function per connection and writes or pushes it for the
// command giver. The two share a union, so I_NOTIFY_FAIL_FUNC tells which member is live and must
// change together with it. Both setters go through clear_notify, which releases the old value and
// leaves a null message with the flag off, the state that means nothing is set.
static bool has_notify(const interactive_t *ip) {
    return (ip->iflags & I_NOTIFY_FAIL_FUNC) ? ip->default_err_message.function != nullptr
                                              : ip->default_err_message.message != nullptr;
}

void clear_notify(interactive_t *ip) {
    if (has_notify(ip)) {
        if (ip->iflags & I_NOTIFY_FAIL_FUNC)
            free_funp(ip->default_err_message.function);
        else
            free_string(ip->default_err_message.message);
    }
    ip->default_err_message.message = nullptr;
    ip->iflags &= ~I_NOTIFY_FAIL_FUNC;
}

static interactive_t *giver_connection() {
    // A destructed command giver counts as having no connection.
    return command_giver && !(command_giver->flags & O_DESTRUCTED) ? command_giver->interactive : nullptr;
}

void set_notify_fail_message(const char *text) {
    interactive_t *ip = giver_connection();
    if (!ip) return;
    clear_notify(ip);
    ip->default_err_message.message = make_shared_string(text);
}

void set_notify_fail_function(funptr_t *function) {
    interactive_t *ip = giver_connection();
    if (!ip) return;
    clear_notify(ip);
    function->ref++;
    ip->default_err_message.function = function;
    // The flag goes on after clear_notify; set earlier, it would make an old message string be
    // freed as a function.
    ip->iflags |= I_NOTIFY_FAIL_FUNC;
}

// Releases a taken-over message or function when the write is done or
// unwinds.
struct taken_notify_t {
    char *message;
    funptr_t *function;
    ~taken_notify_t() {
        if (message) free_string(message);
        if (function) free_funp(function);
    }
};

void notify_no_command() {
    interactive_t *ip = giver_connection();
    if (!ip) return;
    // The writes below use giver.ob, so they reach the object that was command giver at the start,
    // whatever the called function does.
    object_hold_t giver(command_giver);
    taken_notify_t taken{nullptr, nullptr};
    if (ip->iflags & I_NOTIFY_FAIL_FUNC)
        taken.function = ip->default_err_message.function;
    else
        taken.message = ip->default_err_message.message;
    // Detached before the call, so that a notify_fail made inside the function, or a close of the
    // connection, does not release the function while it runs.
    ip->default_err_message.message = nullptr;
    ip->iflags &= ~I_NOTIFY_FAIL_FUNC;
    if (taken.function) {
        svalue_t *ret = call_function_pointer(taken.function, 0);
        // A function that returns no string writes nothing, not even the default message.
        if (!ret || ret->type != T_STRING) return;
        check_stack_room(1);
        // The copy on the stack frees the text from depending on ret while it is written.
        copy_and_push_string(ret->u.string);
        tell_object(giver.ob, sp->u.string);
        pop_stack();
    } else if (taken.message) {
        tell_object(giver.ob, taken.message);
    } else if (default_fail_message) {
        tell_object(giver.ob, default_fail_message);
    }
}

void push_notify_fail() {
    interactive_t *ip = giver_connection();
    if (!ip || !has_notify(ip)) {
        push_number(0);
        return;
    }
    // Pushing does not clear the message, so a later failure of this command still writes it.
    check_stack_room(1);
    if (ip->iflags & I_NOTIFY_FAIL_FUNC)
        push_funp(ip->default_err_message.function);
    else
        push_shared_string(ip->default_err_message.message);
}
