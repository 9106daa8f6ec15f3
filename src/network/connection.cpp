// Closing and moving connections. Closing marks the record first, so that
// whatever net_dead does meanwhile (destructing the object, exec, another
// close) finds it closing and leaves it to this close.
#include "network/connection.h"

#include <cstdlib>
#include <unistd.h>

#include "core/debug_log.h"
#include "core/error.h"
#include "core/process.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "network/editor_hooks.h"
#include "network/input_to.h"
#include "network/interactive.h"
#include "network/notify_fail.h"
#include "network/output.h"
#include "network/snoop.h"
#include "values/object.h"

// Tears down a user connection, moves it to another object, and keeps num_hidden in step with
// both. An object and its record point at each other and the record holds one reference to the
// object, so a close or transfer must change both pointers and that reference. Once I_CLOSING is
// set, flush_message and add_message ignore the record and replace_interactive refuses it, which
// is why a close sends the queued output first.
void remove_interactive(object_t *ob, int destructed) {
    interactive_t *ip = ob->interactive;
    if (!ip) return;
    if (ip->iflags & I_CLOSING) {
        if (!destructed) debug_message("Double call to remove_interactive()\n");
        return;
    }
    if (!(ip->iflags & I_NET_DEAD)) flush_message(ip);
    ip->iflags |= I_CLOSING;
    if (ip->ed_buffer && editor_hooks.save_ed_buffer) editor_hooks.save_ed_buffer(ip);
    if (!destructed) safe_apply("net_dead", ob, 0, ORIGIN_DRIVER);
    ob = ip->ob;
    stop_snoops(ip);
    if (close(ip->fd) == -1) debug_perror("remove_interactive: close", nullptr);
    // The flag is read after net_dead, because set_hidden still counts a change made there while
    // ob->interactive is set.
    if (ob->flags & O_HIDDEN) num_hidden--;
    num_user--;
    total_users--;
    clear_notify(ip);
    free_input_to(ip);
    if (ip->dropped_bytes)
        debug_message("Output to /%s: %lld bytes were dropped before the connection closed.\n", ob->obname,
                      static_cast<long long>(ip->dropped_bytes));
    for (int i = 0; i < max_users; i++) {
        if (all_users[i] != ip) continue;
        all_users[i] = nullptr;
        break;
    }
    ob->interactive = nullptr;
    free(ip);
    // The record's reference goes last, as the steps above still use ob.
    free_object(ob, "remove_interactive");
}

int replace_interactive(object_t *to, object_t *from) {
    if (to->interactive) error("Bad argument 1 to exec()\n");
    if (!from->interactive) error("Bad argument 2 to exec()\n");
    interactive_t *ip = from->interactive;
    if (ip->iflags & I_CLOSING) return 0;
    bool from_hidden = from->flags & O_HIDDEN, to_hidden = to->flags & O_HIDDEN;
    // Only a difference changes the count: a hidden `from` and a visible `to` give -1, the reverse
    // +1.
    if (from_hidden != to_hidden) num_hidden += to_hidden ? 1 : -1;
    to->interactive = ip;
    to->flags |= O_ONCE_INTERACTIVE;
    from->interactive = nullptr;
    from->flags &= ~O_ONCE_INTERACTIVE;
    ip->ob = to;
    // Both assumptions start afresh, since a bit cleared for `from` says nothing about `to`.
    ip->iflags |= I_HAS_PROCESS_INPUT | I_HAS_WRITE_PROMPT;
    add_ref(to, "exec");
    free_object(from, "exec");
    // input_to and notify_fail look up the connection through command_giver, so the running
    // command has to follow it.
    if (from == command_giver) command_giver = to;
    return 1;
}

int query_idle(object_t *ob) {
    if (!ob->interactive) error("query_idle() of non-interactive object.\n");
    return int(current_time - ob->interactive->last_time);
}

void set_hidden(object_t *ob, bool hidden) {
    bool was_hidden = ob->flags & O_HIDDEN;
    // Without this return, hiding a hidden user again would count that user twice.
    if (was_hidden == hidden) return;
    if (hidden)
        ob->flags |= O_HIDDEN;
    else
        ob->flags &= ~O_HIDDEN;
    if (ob->interactive) num_hidden += hidden ? 1 : -1;
}
