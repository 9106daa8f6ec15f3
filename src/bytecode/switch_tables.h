// String switch tables key on shared strings' addresses; their order is
// only known once the strings exist, so tables are sorted in place when a
// program is made runnable or loaded.
#pragma once

struct program_t;

// Sorts every string switch table of prog's code by key.
void sort_string_switches(program_t *prog);
