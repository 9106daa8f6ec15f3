// The failure message of a connection's current command: set by
// notify_fail, written by the parser when no verb accepted the command.
#pragma once

struct interactive_t;
struct funptr_t;
struct svalue_t;

// Forgets ip's message or function.
void clear_notify(interactive_t *ip);
// notify_fail for the command giver: a message (copied as a shared string)
// or a function (one reference taken). Nothing without an interactive
// command giver.
void set_notify_fail_message(const char *text);
void set_notify_fail_function(funptr_t *function);
// Writes the failure message to the command giver: the set function's
// string result, the set message, or the default fail message. Only for an
// interactive command giver; the message is forgotten afterwards.
void notify_no_command();
// Pushes the command giver's message or function, or 0.
void push_notify_fail();
