// Efuns that write text: write, say, shout, tell_object, tell_room,
// message and receive.
#include <cstdio>
#include <string>

#include "bytecode/instrs.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "network/output.h"
#include "objects/message.h"
#include "objects/simulate.h"
#include "values/object.h"

// Room for the printed form of a number.
constexpr int NUMBER_TEXT_SIZE = 32;

void f_write() {
    // do_write reads the value in its stack slot, so the pop has to come after the call.
    do_write(sp);
    pop_stack();
}

void f_say() {
    int num_arg = st_num_arg;
    // The first argument lies deepest: with two arguments arg is sp - 1, and arg[1] is the top of
    // the stack.
    svalue_t *arg = sp - num_arg + 1;
    say(arg[0].u.string, num_arg > 1 ? &arg[1] : nullptr);
    pop_n_elems(num_arg);
}

void f_shout() {
    shout_string(sp->u.string);
    pop_stack();
}

void f_tell_object() {
    tell_object(sp[-1].u.ob, sp->u.string);
    pop_2_elems();
}

void f_tell_room() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    object_t *room;
    if (arg[0].type == T_OBJECT) {
        room = arg[0].u.ob;
    } else {
        room = find_object(arg[0].u.string);
        // A room the current object may not see gives the same error as a name that finds nothing.
        if (!room || !object_visible(room)) error("Bad argument 1 to tell_room()\n");
    }
    // text may point into number or name, so both are declared outside the switch and last until
    // tell_room returns.
    char number[NUMBER_TEXT_SIZE];
    std::string name;
    const char *text;
    switch (arg[1].type) {
    case T_STRING:
        check_legal_string(arg[1].u.string);
        text = arg[1].u.string;
        break;
    case T_INT:
        snprintf(number, sizeof number, "%d", arg[1].u.number);
        text = number;
        break;
    case T_FLOAT:
        // Gives at most six significant digits: 3.14159265 becomes "3.14159".
        snprintf(number, sizeof number, "%g", double(arg[1].u.real));
        text = number;
        break;
    case T_OBJECT:
        name = arg[1].u.ob->obname;
        text = name.c_str();
        break;
    default:
        bad_arg(2, F_TELL_ROOM);
    }
    tell_room(room, text, num_arg > 2 ? &arg[2] : nullptr);
    // For a string message text points into arg[1], so the arguments stay until tell_room is done.
    pop_n_elems(num_arg);
}

void f_message() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    do_message(&arg[0], &arg[1], &arg[2], num_arg > 3 ? &arg[3] : nullptr);
    pop_n_elems(num_arg);
}

void f_receive() {
    // Without a connection the text is dropped; the argument is popped either way.
    if (current_object->interactive) {
        check_legal_string(sp->u.string);
        add_message(current_object, sp->u.string);
    }
    pop_stack();
}
