// The end and the transfer of a connection: closing it, and exec, which
// moves it to another object; hiding an object, which the count of hidden
// users follows.
#pragma once

struct object_t;

// Closes ob's connection: flushes it, calls net_dead (errors caught) unless
// `destructed`, unlinks snoops, closes the socket and frees the record. The
// record's current owner is detached, whoever that is by then.
void remove_interactive(object_t *ob, int destructed);
// exec: moves from's connection to `to`. Raises "Bad argument 1 to exec()\n"
// when `to` is interactive and "Bad argument 2 to exec()\n" when `from` is
// not. Returns 1, or 0 when from's connection is being closed.
int replace_interactive(object_t *to, object_t *from);
// Seconds since ob's user gave the last command; raises
// "query_idle() of non-interactive object.\n".
int query_idle(object_t *ob);
// Sets (hidden) or clears ob's O_HIDDEN flag; a connected user's change is
// counted in num_hidden.
void set_hidden(object_t *ob, bool hidden);
