// Snoop links between connection records. Each user snoops at most one
// other and is snooped by at most one; chains are allowed, loops are not.
#include "network/snoop.h"

#include "core/error.h"
#include "network/interactive.h"
#include "values/object.h"

// Keeps each snoop as a pair of pointers, snoop_on in the snooper and snoop_by in the snooped
// record, which are set and cleared together. new_set_snoop makes its checks before it unlinks
// anything, so a refused request leaves existing snoops as they were. The queries read one end of
// the pair.
static void stop_snooping(interactive_t *snooper) {
    if (!snooper->snoop_on) return;
    snooper->snoop_on->snoop_by = nullptr;
    snooper->snoop_on = nullptr;
}

void stop_snoops(interactive_t *ip) {
    stop_snooping(ip);
    if (ip->snoop_by) {
        ip->snoop_by->snoop_on = nullptr;
        ip->snoop_by = nullptr;
    }
}

int new_set_snoop(object_t *snooper, object_t *target) {
    if ((snooper->flags & O_DESTRUCTED) || (target && (target->flags & O_DESTRUCTED))) return 0;
    interactive_t *by = snooper->interactive;
    if (!by) error("First argument of snoop() is not interactive!\n");
    if (!target) {
        stop_snooping(by);
        return 1;
    }
    interactive_t *on = target->interactive;
    if (!on) error("Second argument of snoop() is not interactive!\n");
    // Follows the chain that starts at the target. If A snoops B, B asking for A visits A, then B,
    // and gets 0; snooping oneself matches at once.
    for (interactive_t *p = on; p; p = p->snoop_on)
        if (p == by) return 0;
    stop_snooping(by);
    // A new snooper displaces the target's former one.
    if (on->snoop_by) stop_snooping(on->snoop_by);
    by->snoop_on = on;
    on->snoop_by = by;
    return 1;
}

object_t *query_snoop(object_t *ob) {
    interactive_t *ip = ob->interactive;
    return ip && ip->snoop_by ? ip->snoop_by->ob : nullptr;
}

object_t *query_snooping(object_t *ob) {
    interactive_t *ip = ob->interactive;
    return ip && ip->snoop_on ? ip->snoop_on->ob : nullptr;
}
