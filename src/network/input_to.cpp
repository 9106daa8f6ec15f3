// Pending input callbacks. The callback is a sentence_t without a verb that
// holds a reference to the object it calls; the extra arguments wait in the
// connection's carryover block until the input arrives.
#include "network/input_to.h"

#include <cstdlib>

#include "core/error.h"
#include "core/xalloc.h"
#include "interpreter/apply.h"
#include "interpreter/funptr.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "network/interactive.h"
#include "network/sentence.h"
#include "network/telnet.h"
#include "values/object.h"

// Stores one pending callback per connection and later calls it with the user's text. input_to
// builds the record, installs it through set_call and parks the extra arguments in the connection;
// call_function_interactive takes them out again before it runs the function. free_input_to drops
// a callback uncalled, when its object is destructed or the connection closes. A second callback
// is refused while one is pending, so the record is detached before the call to let the function
// register the next.
int set_call(object_t *ob, sentence_t *s, int flags) {
    interactive_t *ip = ob->interactive;
    if (!ip || ip->input_to) return 0;
    ip->input_to = s;
    // The INPUT_ bits equal I_NOECHO, I_NOESC and I_SINGLE_CHAR, so they go in unshifted: flags 5
    // sets no echo and character mode.
    ip->iflags |= flags & INPUT_FLAGS;
    if (flags & INPUT_NOECHO) send_telnet(ip, telnet_yes_echo);
    if (flags & INPUT_SINGLE_CHAR) send_telnet(ip, telnet_yes_single);
    return 1;
}

int input_to(const svalue_t *function, int flags, int num_arg, svalue_t *args, int single_char) {
    object_t *giver = command_giver;
    if (!giver || (giver->flags & O_DESTRUCTED) || !giver->interactive || giver->interactive->input_to) return 0;
    // Only single_char decides the mode: flags 5 with single_char 0 becomes 1.
    flags &= ~INPUT_SINGLE_CHAR;
    if (single_char) flags |= INPUT_SINGLE_CHAR;
    sentence_t *s = alloc_sentence();
    if (function->type == T_STRING) {
        s->function.name = make_shared_string(function->u.string);
    } else {
        s->function.fp = function->u.fp;
        s->function.fp->ref++;
        s->flags = V_FUNCTION;
    }
    s->ob = current_object;
    add_ref(current_object, "input_to");
    // The result can be ignored, since the first check ruled out both cases in which set_call
    // returns 0.
    set_call(giver, s, flags);
    interactive_t *ip = giver->interactive;
    if (num_arg > 0) {
        ip->carryover = static_cast<svalue_t *>(xalloc(sizeof(svalue_t) * size_t(num_arg)));
        for (int i = 0; i < num_arg; i++) {
            ip->carryover[i] = args[i];
            // Clearing the slot keeps the caller's cleanup from releasing a value that carryover
            // now owns.
            args[i] = const0;
        }
        ip->num_carry = num_arg;
    }
    return 1;
}

// Frees a detached callback record with its object reference.
static void release_callback(sentence_t *s) {
    // Read first, because s is gone after free_sentence.
    object_t *ob = s->ob;
    free_sentence(s);
    free_object(ob, "input_to");
}

static void release_carryover(interactive_t *ip) {
    if (ip->carryover) free_some_svalues(ip->carryover, ip->num_carry);
    ip->carryover = nullptr;
    ip->num_carry = 0;
}

void free_input_to(interactive_t *ip) {
    if (ip->input_to) release_callback(ip->input_to);
    ip->input_to = nullptr;
    release_carryover(ip);
}

// What a callback call holds until it returns or unwinds: the object and
// the function taken from the released record.
struct callback_call_t {
    object_t *ob;
    char *name;
    funptr_t *fp;
    ~callback_call_t() {
        if (name) free_string(name);
        if (fp) free_funp(fp);
        free_object(ob, "input_to");
    }
};

int call_function_interactive(interactive_t *ip, const char *text) {
    ip->iflags &= ~I_NOESC;
    sentence_t *s = ip->input_to;
    if (!s) return 0;
    if (s->ob->flags & O_DESTRUCTED) {
        free_input_to(ip);
        return 0;
    }
    callback_call_t call{s->ob, nullptr, nullptr};
    if (s->flags & V_FUNCTION)
        call.fp = s->function.fp;
    else
        call.name = s->function.name;
    // `call` now owns the name or function, and the emptied record keeps free_sentence from
    // releasing it.
    s->function.name = nullptr;
    s->flags = 0;
    free_sentence(s);
    ip->input_to = nullptr;
    // This precedes the call, so a get_char made by the callback can turn character mode on again.
    if (ip->iflags & I_SINGLE_CHAR) {
        ip->iflags &= ~I_SINGLE_CHAR;
        send_telnet(ip, telnet_no_single);
    }
    if (call.name && call.name[0] == '#') {
        // The callback is already detached; arguments left here would be handed to the next one.
        release_carryover(ip);
        error("Illegal function name.\n");
    }
    int num_carry = ip->num_carry;
    check_stack_room(1 + num_carry);
    // The input comes first: with two carried values the function gets three arguments.
    copy_and_push_string(text);
    if (num_carry) {
        transfer_push_some_svalues(ip->carryover, num_carry);
        // Only the block is freed, as its values moved to the stack. The fields are reset before
        // the call because the callback may store new arguments in them.
        free(ip->carryover);
        ip->carryover = nullptr;
        ip->num_carry = 0;
    }
    if (call.fp)
        call_function_pointer(call.fp, 1 + num_carry);
    else
        apply(call.name, call.ob, 1 + num_carry, ORIGIN_DRIVER);
    return 1;
}
