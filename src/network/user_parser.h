// The command parser: a command is offered to the bindings of the command
// giver's list, newest first, until a bound function accepts it.
#pragma once

struct object_t;

// Values of illegal_sentence_action.
enum : int {
    ILLEGAL_NONE = 0,
    ILLEGAL_AFTER_REMOVE_ACTION = 1,  // remove_action removed a binding
    ILLEGAL_AFTER_MOVE = 2,           // a move, destruct or disable removed bindings
};
extern int illegal_sentence_action;
// The verb of the running verb function (query_verb), or null.
extern const char *last_verb;

// Longest text the command efun runs; a longer one is refused.
constexpr int MAX_COMMAND_EFUN_LENGTH = 999;

// Runs `command` (changed in place: trailing blanks are cut) for the
// command giver. Returns 1 when a verb function accepted it; otherwise the
// failure message goes to an interactive command giver and the result is 0.
int user_parser(char *command);
// user_parser with ob as command giver; the caller's command giver is
// restored afterwards.
int parse_command(char *command, object_t *ob);
// The command efun for the current object: the evaluation steps the command
// used, or 0 when no verb accepted it. Raises "Too long command.\n".
int command_for_object(const char *command);
