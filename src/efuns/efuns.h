// The prototype of every efun handler f_<name>, generated from the rows of
// the instruction definition file. Each handler finds its arguments on the
// value stack and their number in st_num_arg.
#pragma once

#define EFUN_DECL_H(name) void f_##name();
#define EFUN_DECL__(name)
#define EFUN(c, name, result, args, def, handler) EFUN_DECL_##handler(name)
#include "bytecode/instrs.def"
#undef EFUN_DECL_H
#undef EFUN_DECL__
