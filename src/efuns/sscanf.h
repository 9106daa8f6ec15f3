// sscanf: the instruction that matches an input string against a format
// and leaves the converted values for the lvalue assignments after it.
#pragma once

#include "values/svalue.h"

// The "sscanf" instruction with n lvalues. Before it the stack holds the
// input and the format; after it the number of conversions performed and n
// slots, the top one for the first lvalue, each either a value or empty
// (T_INVALID) for an assignment that is skipped.
void f_sscanf(int n);

// Matches input against format, storing conversion results in the n slots
// from `top` downward (slots left empty are not touched). Returns the
// number of conversions performed; misuse of the format raises an error.
int inter_sscanf(svalue_t *top, const char *input, const char *format, int n);
