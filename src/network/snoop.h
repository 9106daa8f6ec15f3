// Snooping: one user sees another's output and typed input through the
// receive_snoop apply of its object.
#pragma once

struct object_t;
struct interactive_t;

// Starts (target given) or stops (target null) snooper's snooping. Returns
// 1 when done, 0 when refused (destructed objects, a snoop of oneself or a
// loop of snoops). Raises "First argument of snoop() is not interactive!\n"
// and "Second argument of snoop() is not interactive!\n".
int new_set_snoop(object_t *snooper, object_t *target);
// Unlinks ip from whom it snoops and from who snoops it.
void stop_snoops(interactive_t *ip);
// The object snooping ob's user, or null; the object ob's user snoops, or null.
object_t *query_snoop(object_t *ob);
object_t *query_snooping(object_t *ob);
