// Calls of simulated efuns by number.
#pragma once

#include "bytecode/simul_table.h"

// Calls simulated efun `index` with the num_arg values on top of the stack;
// the result is left on the stack.
void call_simul_efun(int index, int num_arg);
