// The editor's output. Text is collected while a command works on the
// state and sent to the user only at points where LPC code may run (text
// to a user can reach a shadow's catch_tell): before a callback, with the
// state off the connection, and when the command is done with the state.
#pragma once
#include <string>

struct object_t;

// The user the editor talks to now; set whenever a session is entered.
extern object_t *ed_user;

// Collects text for ed_user.
void ed_write(const char *text);
void ed_write(const std::string &text);
void ed_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Drops what was collected (a new entry into the editor starts afresh).
void ed_discard_output();
// Sends what was collected to ed_user (errors in the LPC code this runs
// are caught). May run LPC code.
void ed_flush();
