// Instruction sizes for walking code blocks.
#include "bytecode/code_walk.h"

#include <array>

namespace {

// Operand bytes of each base opcode, from the instruction definitions;
// VARIABLE for those whose operands say how long they are, INVALID for
// code 0.
constexpr int VARIABLE = -1;
constexpr int INVALID = -2;
constexpr int SWITCH_OPERANDS = SWITCH_CASES_OFFSET - 1;

constexpr int operand_bytes[LAST_BASE_OPCODE + 1] = {
    INVALID,
#define OPCODE(c, name, operands) operands,
#include "bytecode/instrs.def"
#undef OPCODE
};

// Operand bytes of a function constructor's kind, the kind byte included.
int constructor_operands(int kind) {
    switch (kind) {
    case FP_LOCAL:
    case FP_EFUN:
    case FP_SIMUL:
        return 1 + 2;
    case FP_FUNCTIONAL:
    case FP_FUNCTIONAL | FP_NOT_BINDABLE:
        return 1 + 1 + 2;
    case FP_ANONYMOUS:
    case FP_ANONYMOUS | FP_NOT_BINDABLE:
        return 1 + 1 + 1 + 2;
    default:
        return 0;
    }
}

}  // namespace

int instruction_size(const unsigned char *pc, const unsigned char *end) {
    int op = *pc;
    if (op > LAST_BASE_OPCODE) return op >= ONEARG_BASE && op <= LAST_ONEARG_EFUN ? 1 : 0;
    int n = operand_bytes[op];
    if (n == INVALID) return 0;
    if (n == VARIABLE) {
        if (end - pc < 2) return 0;
        switch (op) {
        case F_PUSH:
            n = 1 + pc[1];
            break;
        case F_FOREACH:
            n = (pc[1] & FOREACH_MAPPING) ? 3 : 2;
            break;
        default:
            n = constructor_operands(pc[1]);
            if (!n) return 0;
        }
    }
    if (end - pc < 1 + n) return 0;
    if ((op >= F_EFUN0 && op <= F_EFUN3 && pc[1] + EFUN_ESCAPE_BASE > LAST_EFUN_TOKEN) ||
        (op == F_EFUNV && pc[2] + EFUN_ESCAPE_BASE > LAST_EFUN_TOKEN))
        return 0;
    return 1 + n;
}
