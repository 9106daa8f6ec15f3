// The runtime instruction table `instrs`, the efun prototypes `predefs` with their compile-time
// argument type lists, and instruction names for messages.
#pragma once
#include <array>
#include <cstdint>

#include "bytecode/keyword.h"
#include "bytecode/opcodes.h"

// An efun handler: arguments on the value stack, their count in st_num_arg.
typedef void (*efun_func_t)();

struct instr_t {
    int16_t max_args;  // -1 for unlimited
    int16_t min_args;
    uint16_t arg_types[EFUN_CHECKED_ARGS];  // runtime type masks of the leading arguments
    int16_t default_arg;
    int16_t return_type;  // efuns: compile-time result type; base opcodes: -1
    const char *name;     // null for opcodes without a printed name
    int16_t arg_type_index;
};

// Words of efun_arg_types: every efun's lists, then one spare 0 so that the
// index of an efun without lists is still inside the array.
constexpr int NUM_EFUN_ARG_TYPES = [] {
    int n = 0;
    for (const efun_sig_t &s : efun_def::sigs) n += s.num_list_words;
    return n + 1;
}();

// Indexed by opcode or efun token (alias flag cleared).
extern const std::array<instr_t, NUM_INSTRS> instrs;
// The efun prototypes in name order. An efun with max_args -1 has min_args
// type lists, any other max_args lists; each list is ended by 0.
extern std::array<keyword_t, NUM_PREDEFS> predefs;
extern const std::array<int16_t, NUM_EFUN_ARG_TYPES> efun_arg_types;

// Start-up check of the tables (fatal on a fault); call once before compiling.
void init_num_args();
// The fault found in a prototype table and its instruction table, or null
// when every efun has the token range its argument counts demand, every
// token is used once and each alias shares its target's entry.
const char *check_instr_tables(const keyword_t *protos, int num_protos, const instr_t *table);

// Name of an opcode or token; an unnamed code gives its decimal number. The
// result may live in a static buffer valid until the next call.
const char *query_instr_name(int code);
// As query_instr_name, but an unnamed code gives "<OTHER %d>".
const char *get_f_name(int code);

// Runtime errors of code that cannot run: a byte that is no instruction
// ("Illegal instruction code %d."), and an efun, or an instruction written
// like one (sscanf, parse_command), that this driver has no handler for
// ("Efun %s() is not available in this driver.").
[[noreturn]] void error_illegal_instruction(int code);
[[noreturn]] void error_missing_efun(int token);
