// The line editor offered to interactive users: sessions are started by the
// ed efun, fed one input line at a time by the connection layer, and ended
// by quitting, by a disconnection or by the destruction of the user.
#pragma once
#include <string>

struct object_t;
struct interactive_t;

// Starts a session on the command giver's connection, editing `file` (or
// nothing when null). write_fn and exit_fn (or null) name functions of `ob`
// called before each write and when the session ends. Raises an error when
// there is no command giver, it is not interactive or it is editing already.
// May run LPC code (the master's retrieve_ed_setup and valid_read).
void ed_start(const char *file, const char *write_fn, const char *exit_fn, int restricted, object_t *ob);
// Runs one line of input in ip's session; ip's object is the command giver.
void ed_cmd(interactive_t *ip, char *line);
// Ends ip's session because the user is leaving: the master's
// get_save_file_name may name a file for the buffer; then as free_ed_buffer.
void save_ed_buffer(interactive_t *ip);
// Ends ip's session: the state leaves the connection (whose prompt becomes
// "> " again), then the exit function is called and the state freed.
void free_ed_buffer(interactive_t *ip);
// The name of the file ob's user is editing ("/" and the path, or "" for a
// buffer without a name); false when ob has no session.
bool ed_file_name(const object_t *ob, std::string *name);

// Fills the connection layer's editor hooks and the regexp engine's
// editor-message hook.
void install_editor_hooks();
