// Instruction sizes for walking code blocks.
#include "bytecode/code_walk.h"

#include <array>

namespace {

// Operand bytes of each base opcode; VARIABLE for those whose operands say
// how long they are, INVALID for code 0.
constexpr int VARIABLE = -1;
constexpr int INVALID = -2;

constexpr std::array<int, LAST_BASE_OPCODE + 1> operand_bytes = [] {
    std::array<int, LAST_BASE_OPCODE + 1> t{};
    t[F_PLACEHOLDER] = INVALID;
    t[F_PUSH] = VARIABLE;
    for (int c : {F_EFUN0, F_EFUN1, F_EFUN2, F_EFUN3, F_BYTE, F_NBYTE, F_SHORT_STRING, F_LOOP_INCR, F_TRANSFER_LOCAL,
                  F_LOCAL, F_LOCAL_LVALUE, F_GLOBAL, F_GLOBAL_LVALUE, F_MEMBER, F_MEMBER_LVALUE,
                  F_VOID_ASSIGN_LOCAL, F_SSCANF, F_PARSE_COMMAND, F_NEW_CLASS, F_NEW_EMPTY_CLASS, F_EXPAND_VARARGS})
        t[c] = 1;
    for (int c : {F_EFUNV, F_STRING, F_AGGREGATE, F_AGGREGATE_ASSOC, F_BRANCH_WHEN_ZERO, F_BRANCH_WHEN_NON_ZERO,
                  F_BRANCH, F_BBRANCH_WHEN_ZERO, F_BBRANCH_WHEN_NON_ZERO, F_BBRANCH, F_BRANCH_NE, F_BRANCH_GE,
                  F_BRANCH_LE, F_BRANCH_EQ, F_BBRANCH_LT, F_NEXT_FOREACH, F_LOR, F_LAND, F_CATCH})
        t[c] = 2;
    for (int c : {F_WHILE_DEC, F_CALL, F_SIMUL_EFUN}) t[c] = 3;
    t[F_NUMBER] = 4;
    t[F_REAL] = 4;
    t[F_LOOP_COND_LOCAL] = 4;
    t[F_CALL_INHERITED] = 4;
    t[F_LOOP_COND_NUMBER] = 7;
    t[F_SWITCH] = SWITCH_CASES_OFFSET - 1;
    t[F_FOREACH] = VARIABLE;
    t[F_FUNCTION_CONSTRUCTOR] = VARIABLE;
    return t;
}();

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
