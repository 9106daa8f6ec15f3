// Efuns about users and their connections: this_player, users,
// interactive, userp, the wizard flag, hiding, query_idle, the peer's
// address and local port, exec, remove_interactive, flush_messages,
// snooping and the input callbacks.
#include <arpa/inet.h>

#include "bytecode/instrs.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "network/connection.h"
#include "network/input_to.h"
#include "network/interactive.h"
#include "network/output.h"
#include "network/snoop.h"
#include "objects/simulate.h"
#include "values/array.h"
#include "values/object.h"

// Pushes ob, or 0 for null or a destructed object.
static void push_live_object(object_t *ob) {
    if (ob && !(ob->flags & O_DESTRUCTED))
        push_object(ob);
    else
        push_number(0);
}

// Replaces the object on top of the stack by the number n.
static void replace_object_with_number(int n) {
    pop_stack();
    push_number(n);
}

// The optional object argument of the address efuns (the command giver
// without one), popped; null when there is none.
static object_t *optional_object_or_giver() {
    if (!st_num_arg) return command_giver;
    object_t *ob = sp->type == T_OBJECT ? sp->u.ob : nullptr;
    pop_stack();
    return ob;
}

void f_this_player() {
    int interactive_wanted = sp->u.number;
    sp--;
    push_live_object(interactive_wanted ? current_interactive : command_giver);
}

void f_users() {
    bool any_hidden = false;
    for (int i = 0; i < max_users; i++)
        if (all_users[i] && (all_users[i]->ob->flags & O_HIDDEN)) any_hidden = true;
    bool see_hidden = !any_hidden || (current_object && (current_object->flags & O_HIDDEN)) ||
                      valid_hide(current_object);
    // valid_hide ran LPC code, which may have closed connections: the
    // slots are read again.
    auto listed = [see_hidden](const interactive_t *ip) {
        return ip && (see_hidden || !(ip->ob->flags & O_HIDDEN));
    };
    int n = 0;
    for (int i = 0; i < max_users; i++)
        if (listed(all_users[i])) n++;
    array_t *list = allocate_array(n);
    for (int i = 0, k = 0; i < max_users; i++) {
        if (!listed(all_users[i])) continue;
        object_t *ob = all_users[i]->ob;
        list->item[k].type = T_OBJECT;
        list->item[k].u.ob = ob;
        add_ref(ob, "users");
        k++;
    }
    check_stack_room(1);
    push_refed_array(list);
}

void f_interactive() { replace_object_with_number(sp->u.ob->interactive != nullptr); }

void f_userp() { replace_object_with_number((sp->u.ob->flags & O_ONCE_INTERACTIVE) != 0); }

void f_wizardp() { replace_object_with_number((sp->u.ob->flags & O_IS_WIZARD) != 0); }

void f_enable_wizard() {
    if (current_object->interactive) current_object->flags |= O_IS_WIZARD;
}

void f_disable_wizard() {
    if (current_object->interactive) current_object->flags &= ~O_IS_WIZARD;
}

// set_hide(flag): valid_hide runs LPC code, which may destruct the current
// object; a destructed object is not hidden any more.
void f_set_hide() {
    bool hide = sp->u.number != 0;
    sp--;
    object_t *ob = current_object;
    if (!valid_hide(ob) || (ob->flags & O_DESTRUCTED)) return;
    set_hidden(ob, hide);
}

void f_query_idle() { replace_object_with_number(query_idle(sp->u.ob)); }

void f_query_ip_number() {
    object_t *ob = optional_object_or_giver();
    if (!ob || !ob->interactive) {
        push_number(0);
        return;
    }
    share_and_push_string(inet_ntoa(ob->interactive->addr.sin_addr));
}

void f_query_ip_port() {
    object_t *ob = optional_object_or_giver();
    push_number(ob && ob->interactive ? ob->interactive->local_port : 0);
}

void f_exec() {
    int result = replace_interactive(sp[-1].u.ob, sp->u.ob);
    pop_2_elems();
    push_number(result);
}

void f_remove_interactive() {
    object_t *ob = sp->u.ob;
    int result = 0;
    if (!(ob->flags & O_DESTRUCTED) && ob->interactive && !(ob->interactive->iflags & I_CLOSING)) {
        remove_interactive(ob, 0);
        result = 1;
    }
    replace_object_with_number(result);
}

void f_flush_messages() {
    if (!st_num_arg) {
        flush_all_users();
        return;
    }
    object_t *ob = sp->type == T_OBJECT ? sp->u.ob : nullptr;
    if (ob && ob->interactive) flush_message(ob->interactive);
    pop_stack();
}

void f_snoop() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    object_t *snooper = arg[0].u.ob;
    object_t *target = num_arg > 1 && arg[1].type == T_OBJECT ? arg[1].u.ob : nullptr;
    int done = new_set_snoop(snooper, target);
    object_t *result = done && target ? target : nullptr;
    if (result) add_ref(result, "snoop");
    pop_n_elems(num_arg);
    push_live_object(result);
    if (result) free_object(result, "snoop");
}

void f_query_snoop() {
    object_t *ob = query_snoop(sp->u.ob);
    pop_stack();
    push_live_object(ob);
}

void f_query_snooping() {
    object_t *ob = query_snooping(sp->u.ob);
    pop_stack();
    push_live_object(ob);
}

// input_to and get_char: a function, optional flags, then the arguments
// handed on with the input.
static void input_callback_efun(int single_char) {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    int flags = 0, first_extra = 1;
    if (num_arg > 1 && arg[1].type == T_INT) {
        flags = arg[1].u.number;
        first_extra = 2;
    }
    int num_extra = num_arg - first_extra;
    int result = input_to(&arg[0], flags, num_extra, arg + first_extra, single_char);
    pop_n_elems(num_arg);
    push_number(result);
}

void f_input_to() { input_callback_efun(0); }
void f_get_char() { input_callback_efun(1); }

void f_in_input() {
    object_t *ob = sp->u.ob;
    replace_object_with_number(ob->interactive && ob->interactive->input_to ? 1 : 0);
}
