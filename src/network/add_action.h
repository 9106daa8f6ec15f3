// Making and removing bindings: add_action, remove_action, enabling and
// disabling commands with their init introductions, and the list of a
// living object's bindings.
#pragma once

struct object_t;
struct svalue_t;
struct array_t;

// Binds `verb` for the command giver to `function` (a function name of the
// current object, or a function pointer). Ignored unless the current object
// and the command giver are live and near each other.
void add_action(const svalue_t *function, const char *verb, int flags);
// Removes the newest binding of the command giver's list (or the current
// object's, without one) made by the current object for function name
// `function` and `verb`. Returns 1 when one was removed.
int remove_action(const char *function, const char *verb);
// enable_commands (flag 1) and disable_commands (flag 0) for the current
// object; enabling introduces it to its surroundings through init.
void enable_commands(int flag);
// The bindings of ob as an array of ({ verb, flags, object, function name
// or "<function>" }), newest first. One reference for the caller.
array_t *commands(object_t *ob);
