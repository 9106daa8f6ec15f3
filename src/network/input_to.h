// Input callbacks: input_to and get_char register a function for the next
// line or character a user types, and that input goes to it instead of
// the command machinery.
#pragma once

struct object_t;
struct sentence_t;
struct interactive_t;
struct svalue_t;

// input_to/get_char flag bits (the third is get_char's character mode).
enum : int {
    INPUT_NOECHO = 1,
    INPUT_NOESC = 2,
    INPUT_SINGLE_CHAR = 4,
};
constexpr int INPUT_FLAGS = INPUT_NOECHO | INPUT_NOESC | INPUT_SINGLE_CHAR;

// Installs sentence s as the pending callback of ob's connection with the
// flags; telling the client about no echo and character mode. Returns 0
// (s untouched) when ob is not interactive or a callback is pending.
int set_call(object_t *ob, sentence_t *s, int flags);
// input_to (single_char 0) or get_char (1) for the command giver:
// `function` is a name or function pointer of the current object, the
// num_arg values at `args` are handed to it after the input (they are
// moved out of the caller's slots). Returns 1, or 0 without a live command
// giver or when a callback is already pending (the values then stay).
int input_to(const svalue_t *function, int flags, int num_arg, svalue_t *args, int single_char);
// Delivers text to ip's pending callback. Returns 1 when there was one to
// call, 0 otherwise (also when its object was destructed: the callback is
// then dropped).
int call_function_interactive(interactive_t *ip, const char *text);
// Releases a pending callback: its function, object reference and carried
// arguments.
void free_input_to(interactive_t *ip);
