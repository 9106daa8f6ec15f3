// Every efun of the prototype table compiles and dispatches: a call with
// the fewest arguments its row allows compiles to the row's instruction (an
// alias to its target's), with the default argument supplied, and that
// instruction has a handler. The rows still without one are named, and
// must be exactly the ones that open work still owes.
#include <set>
#include <sstream>

#include "bytecode/code_walk.h"
#include "bytecode/opcodes.h"
#include "bytecode/types.h"
#include "../compiler/compile_fixture.h"
#include "efuns/efun_table.h"
#include "interpreter/interpret.h"

namespace {

// The efuns whose handlers other work still owes; none now. A row that
// loses its handler, or a new row without one, must be named here.
const std::set<std::string> OWED = {};

// A local of the test function that the compiler accepts for an argument
// whose first acceptable compile-time type is `type`.
const char *argument_for(int type) {
    if (type & CT_ARRAY) return "arr";
    switch (type & CT_BASE_MASK) {
    case CT_INT: return "i";
    case CT_STRING: return "s";
    case CT_OBJECT: return "o";
    case CT_MAPPING: return "m";
    case CT_FUNCTION: return "fn";
    case CT_FLOAT: return "fl";
    case CT_BUFFER: return "b";
    default: return "x";
    }
}

// The call of efun k with its fewest arguments: a default counts as given
// by the compiler, so one argument fewer is written.
std::string call_of(const keyword_t &k) {
    int written = k.default_arg != DEFAULT_NONE ? k.min_args - 1 : k.min_args;
    std::string call = std::string(k.word) + "(";
    int at = k.arg_type_index;
    for (int a = 0; a < written; a++) {
        if (a) call += ", ";
        call += argument_for(efun_arg_types[at]);
        while (efun_arg_types[at]) at++;
        at++;
    }
    return call + ")";
}

// The last efun instruction of the code (a default of the current object
// is a this_object() call before it): its token and argument count; false
// when there is none.
bool find_efun_call(const program_t *prog, int *token, int *num_args) {
    bool found = false;
    walk_code(
        prog->code, prog->code_size,
        [&](size_t pos) {
            const unsigned char *p = prog->code + pos;
            if (*p >= F_EFUN0 && *p <= F_EFUN3) {
                *token = p[1] + EFUN_ESCAPE_BASE;
                *num_args = *p - F_EFUN0;
            } else if (*p == F_EFUNV) {
                *token = p[2] + EFUN_ESCAPE_BASE;
                *num_args = p[1];
            } else if (*p >= ONEARG_BASE && *p <= LAST_ONEARG_EFUN) {
                *token = *p;
                *num_args = 1;
            } else {
                return;
            }
            found = true;
        },
        [](size_t, size_t, size_t) {});
    return found;
}

std::string joined(const std::set<std::string> &names) {
    std::ostringstream out;
    for (const std::string &n : names) out << " " << n;
    return out.str();
}

TEST_F(CompileTest, EveryEfunCompilesToItsInstructionAndTheMissingHandlersAreTheOwedOnes) {
    ASSERT_EQ(check_efun_table(), nullptr);
    std::set<std::string> missing;
    for (const keyword_t &k : predefs) {
        std::string source = "void f() { int i; string s; object o; mapping m; function fn; float fl; buffer b; "
                             "mixed x; mixed *arr; " + call_of(k) + "; }";
        program_t *prog = compile(source);
        if (!prog) {
            ADD_FAILURE() << k.word << " does not compile: " << source << "\n" << joined_messages();
            continue;
        }
        int token = 0, num_args = -1;
        bool found = find_efun_call(prog, &token, &num_args);
        free_prog(prog, true);
        if (!found) {
            ADD_FAILURE() << k.word << " compiles to no efun instruction";
            continue;
        }
        EXPECT_EQ(token, k.token & EFUN_TOKEN_MASK) << k.word;
        EXPECT_EQ(num_args, k.min_args) << k.word << ": the default argument is supplied";
        if (!efun_table[token - ONEARG_BASE]) missing.insert(k.word);
    }
    std::set<std::string> unowed, landed;
    for (const std::string &n : missing)
        if (!OWED.count(n)) unowed.insert(n);
    for (const std::string &n : OWED)
        if (!missing.count(n)) landed.insert(n);
    EXPECT_TRUE(unowed.empty()) << "efuns without a handler:" << joined(unowed);
    EXPECT_TRUE(landed.empty()) << "handlers that landed (take them off the owed list):" << joined(landed);
}

}  // namespace
