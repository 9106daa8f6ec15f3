// Putting the process-wide evaluator and object state back to what a
// freshly started driver has before it loads the master.
#pragma once

// Value limits and evaluation budget of a reset driver, until a
// configuration or the caller sets others.
constexpr int RESET_MAX_STRING_LENGTH = 200000;
constexpr int RESET_MAX_ARRAY_SIZE = 1000;
constexpr int RESET_MAX_MAPPING_SIZE = 100000;
constexpr int RESET_MAX_BUFFER_SIZE = 4096;
constexpr int RESET_MAX_COST = 100000;

// Empties the value and control stacks (values left on them are dropped,
// not released), clears the current, previous, interactive and
// command-giver objects and the current program, refills the budget, frees
// catch_value and sets it to 0, unlinks every error context and clears the
// error counters, sets the value limits above, puts the compiler's default
// lexer routines back and re-installs every hook table. Loaded objects,
// programs, strings and the configuration are left as they are.
void reset_driver_state();
