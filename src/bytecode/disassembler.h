// The program dump written by the dump_prog efun: header, inherits, code
// bytes, functions, variables and strings, optionally the instruction
// listing and the line-number tables.
#pragma once
#include <cstdio>

struct program_t;

// Flags of dump_prog.
enum : int {
    DUMP_DISASSEMBLY = 1,
    DUMP_LINE_NUMBERS = 2,
};


// Writes the dump of prog to f.
void dump_prog(program_t *prog, FILE *f, int flags);
