// Efuns of the command parser: add_action, remove_action, command,
// commands, query_verb, notify_fail, query_notify_fail, enable_commands and
// disable_commands.
#include "bytecode/instrs.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "network/add_action.h"
#include "network/notify_fail.h"
#include "network/user_parser.h"
#include "values/array.h"
#include "values/object.h"

// Connects LPC calls to the command parser: each efun reads its arguments from the evaluator
// stack, hands them to a parser function and, where there is a result, pushes it in their place.
// add_action accepts one verb or an array of verbs, whose elements that are not strings are
// skipped, and flags default to 0.
void f_add_action() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    int flags = num_arg > 2 ? arg[2].u.number : 0;
    if (arg[1].type == T_STRING) {
        add_action(&arg[0], arg[1].u.string, flags);
    } else {
        array_t *verbs = arg[1].u.arr;
        for (int i = 0; i < verbs->size; i++)
            if (verbs->item[i].type == T_STRING) add_action(&arg[0], verbs->item[i].u.string, flags);
    }
    pop_n_elems(num_arg);
}

void f_remove_action() {
    // The result is kept in a local because popping releases the two strings the call reads.
    int removed = remove_action(sp[-1].u.string, sp->u.string);
    pop_2_elems();
    push_number(removed);
}

void f_command() {
    int cost = command_for_object(sp->u.string);
    pop_stack();
    push_number(cost);
}

void f_commands() {
    // Room is checked before the array is built, so a stack overflow error cannot strand a new
    // array that nothing owns yet.
    check_stack_room(1);
    push_refed_array(commands(current_object));
}

void f_query_verb() {
    // Without a current verb the LPC caller gets the integer 0.
    if (last_verb)
        share_and_push_string(last_verb);
    else
        push_number(0);
}

void f_notify_fail() {
    if (sp->type == T_STRING)
        set_notify_fail_message(sp->u.string);
    else
        set_notify_fail_function(sp->u.fp);
    pop_stack();
}

void f_query_notify_fail() { push_notify_fail(); }

void f_enable_commands() { enable_commands(1); }

void f_disable_commands() { enable_commands(0); }
