// parse_command: the instruction that matches a command typed by a player
// against a pattern of word classes and leaves what each element matched
// for the lvalue assignments after it.
#pragma once

#include "values/svalue.h"

// The "parse_command" instruction with n lvalues. Before it the stack holds
// the command, the source (an object or an array of objects) and the
// pattern; after it 1 or 0 (whether the whole command matched the whole
// pattern) and n slots, the top one for the first lvalue, each either a
// value or empty (T_INVALID) for an assignment that is skipped.
void f_parse_command(int n);

// Matches the command against the pattern with the objects of source (an
// array, or an object standing for itself and everything inside it),
// storing the k-th result in the slot k places below `top` (results from
// the n-th on are released). Returns 1 when everything matched, else 0;
// results stored before a failing element stay in their slots. Errors
// raised by the word-list applies propagate after this call's state is
// released.
int parse(const svalue_t *command, svalue_t *source, const svalue_t *pattern, svalue_t *top, int n);
