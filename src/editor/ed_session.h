// The session being served and the rule for calls into LPC code while it
// runs: the state leaves the connection for the length of the call, so that
// nothing the call does (destructing the user, closing the connection,
// starting another session) can free it, and comes back only when the user
// still holds the same connection and that connection has no other session.
#pragma once

#include "editor/ed_buffer.h"
#include "editor/ed_output.h"
#include "interpreter/error_context.h"
#include "network/interactive.h"

struct object_t;

// Prompts of the editor's modes and of the connection without an editor.
constexpr const char *ED_COMMAND_PROMPT = ":";
constexpr const char *ED_INPUT_PROMPT = "*\b";
constexpr const char *ED_PLAIN_PROMPT = "> ";

struct ed_session_t {
    interactive_t *ip;
    object_t *user;  // held by the caller for the length of the session's work
};
extern ed_session_t ed_session;

// Sets the prompt of the session's connection.
void ed_set_prompt(const char *prompt);
// Puts eb back on the session's connection with `prompt` after a call into
// LPC. False when the user, the connection or the connection's editor
// changed meanwhile: eb then belongs to no connection, and the command must
// end at once with ED_LOST (ed_cmd settles the state).
bool ed_reattach(ed_buffer_t *eb, const char *prompt);

// Runs `call`, which calls into LPC code, with eb off the connection, after
// sending the output collected so far. An error inside is reported and ends
// the call. Returns ed_reattach's answer.
template <class Call>
bool ed_callback(ed_buffer_t *eb, Call call) {
    interactive_t *ip = ed_session.ip;
    const char *prompt = ip->prompt;
    ip->ed_buffer = nullptr;
    ip->prompt = ED_PLAIN_PROMPT;
    ed_flush();
    run_protected(call);
    return ed_reattach(eb, prompt);
}
