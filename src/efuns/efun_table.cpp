// The efun dispatch table: the handler of each efun token, built at compile
// time from the rows of the instruction definition file and lent to the
// evaluator.
#include <array>
#include <cstdio>

#include "bytecode/instrs.h"
#include "bytecode/opcodes.h"
#include "compiler/ident.h"
#include "efuns/efun_table.h"
#include "efuns/efuns.h"
#include "efuns/parse.h"
#include "efuns/sscanf.h"
#include "interpreter/interpret.h"

namespace {

using namespace efun_def;

// The handler column of a row, H or _, is pasted onto EFUN_HANDLER_ and so picks the address of
// f_<name> or null.
#define EFUN_HANDLER_H(name) &f_##name
#define EFUN_HANDLER__(name) nullptr
// Alias rows add a null as well, so that index i means the same row here as in rows and tokens.
constexpr efun_func_t row_handlers[NUM_ROWS] = {
#define EFUN(c, name, result, args, def, handler) EFUN_HANDLER_##handler(name),
#define ALIAS(c, name, target, result, args, def) nullptr,
#include "bytecode/instrs.def"
};
#undef EFUN_HANDLER_H
#undef EFUN_HANDLER__

// A token's slot is its distance from ONEARG_BASE; slots that no row fills stay null. Alias rows
// are skipped, as they have no handler of their own.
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

const char *check_efun_table() {
    // The returned text lives in this static buffer, so a later fault overwrites it.
    static char fault[160];
    for (int i = 0; i < NUM_PREDEFS; i++) {
        const keyword_t &k = predefs[i];
        const ident_hash_elem_t *id = lookup_ident(k.word);
        if (!id || !(id->token & ID_EFUN) || id->efun_index != i) {
            snprintf(fault, sizeof fault, "efun %s is not found under its name", k.word);
            return fault;
        }
        int token = k.token & EFUN_TOKEN_MASK;
        // An alias is checked against its target's row: if row 7 has alias_of 3, predefs[7] must
        // carry tokens[3].
        int target = efun_def::rows[i].alias_of < 0 ? i : efun_def::rows[i].alias_of;
        if (token != efun_def::tokens[target] || token < ONEARG_BASE || token - ONEARG_BASE >= NUM_EFUN_TOKENS) {
            snprintf(fault, sizeof fault, "efun %s compiles to token %d, which does not dispatch to it", k.word, token);
            return fault;
        }
    }
    return nullptr;
}
