// The efun dispatch table: the handler of each efun token, built at compile
// time from the rows of the instruction definition file and lent to the
// evaluator.
#include <array>

#include "bytecode/instrs.h"
#include "bytecode/opcodes.h"
#include "efuns/efun_table.h"
#include "efuns/efuns.h"
#include "efuns/parse.h"
#include "efuns/sscanf.h"
#include "interpreter/interpret.h"

namespace {

using namespace efun_def;

#define EFUN_HANDLER_H(name) &f_##name
#define EFUN_HANDLER__(name) nullptr
constexpr efun_func_t row_handlers[NUM_ROWS] = {
#define EFUN(c, name, result, args, def, handler) EFUN_HANDLER_##handler(name),
#define ALIAS(c, name, target, result, args, def) nullptr,
#include "bytecode/instrs.def"
};
#undef EFUN_HANDLER_H
#undef EFUN_HANDLER__

constexpr std::array<efun_func_t, NUM_EFUN_TOKENS> build_efun_table() {
    std::array<efun_func_t, NUM_EFUN_TOKENS> t{};
    for (int i = 0; i < NUM_ROWS; i++)
        if (rows[i].alias_of < 0) t[tokens[i] - ONEARG_BASE] = row_handlers[i];
    return t;
}

}  // namespace

constinit const std::array<efun_func_t, NUM_EFUN_TOKENS> efun_handlers = build_efun_table();

void install_efun_hooks() {
    efun_table = efun_handlers.data();
    eval_hooks.sscanf = f_sscanf;
    eval_hooks.parse_command = f_parse_command;
}
