// The tables generated from instrs.def: `instrs`, `efun_table`, `predefs` and
// `efun_arg_types`, all built at compile time, plus the start-up check of the
// token partition and the instruction names.
#include "bytecode/instrs.h"

#include <cstdio>
#include <cstring>

#include "core/error.h"

namespace {

using namespace efun_def;

// Running sum of the list sizes: rows with 3, 0 and 2 words start at 0, 3 and 3. A row without
// lists thus shares its start with the next one.
constexpr std::array<int16_t, NUM_ROWS> arg_type_starts = [] {
    std::array<int16_t, NUM_ROWS> a{};
    int pos = 0;
    for (int i = 0; i < NUM_ROWS; i++) {
        a[i] = static_cast<int16_t>(pos);
        pos += sigs[i].num_list_words;
    }
    return a;
}();

// Lays the type lists of all rows end to end, each closed by a 0. Argument 0 with types A and B
// and argument 1 with type C become A B 0 C 0. The words used per row must equal num_list_words,
// or arg_type_starts would point into the wrong lists.
constexpr std::array<int16_t, NUM_EFUN_ARG_TYPES> arg_type_words = [] {
    std::array<int16_t, NUM_EFUN_ARG_TYPES> w{};
    int pos = 0;
    for (int i = 0; i < NUM_ROWS; i++) {
        int current = 0;
        walk_signature(rows[i], [&](int arg, uint16_t type) {
            if (arg != current) {
                // The array starts out zeroed, so stepping over a word is enough to write the
                // terminator.
                pos++;  // the 0 that ends the previous list
                current = arg;
            }
            w[pos++] = static_cast<int16_t>(type);
        });
        // Closes the row's last list, which no change of argument follows.
        if (sigs[i].num_lists) pos++;
    }
    return w;
}();

constexpr std::array<keyword_t, NUM_ROWS> build_predefs() {
    std::array<keyword_t, NUM_ROWS> p{};
    for (int i = 0; i < NUM_ROWS; i++) {
        const efun_sig_t &s = sigs[i];
        keyword_t &k = p[i];
        k.word = rows[i].name;
        // An alias carries the token of its efun plus a flag bit, so users of this field have to
        // mask with EFUN_TOKEN_MASK before indexing a table.
        k.token = static_cast<uint16_t>(tokens[i] | (rows[i].alias_of >= 0 ? EFUN_ALIAS_FLAG : 0));
        k.min_args = s.min_args;
        k.max_args = s.max_args;
        k.return_type = s.return_type;
        for (int a = 0; a < EFUN_CHECKED_ARGS; a++) k.arg_types[a] = s.arg_masks[a];
        k.arg_type_index = arg_type_starts[i];
        k.default_arg = rows[i].default_arg;
    }
    return p;
}

// Indexed by opcode: the null entry takes the place of code 0, so instrs.def must list the opcodes
// in code order without gaps.
constexpr const char *base_names[] = {
    nullptr,
#define OPCODE(c, name, operands) name,
#include "bytecode/instrs.def"
};

constexpr std::array<instr_t, NUM_INSTRS> build_instrs() {
    std::array<instr_t, NUM_INSTRS> t{};
    for (int code = 0; code <= LAST_BASE_OPCODE; code++) {
        t[code].return_type = -1;
        t[code].name = base_names[code];
    }
    for (int i = 0; i < NUM_ROWS; i++) {
        // An alias shares its efun's token, so filling the entry from it would replace the efun's
        // own name.
        if (rows[i].alias_of >= 0) continue;
        const efun_sig_t &s = sigs[i];
        instr_t &e = t[tokens[i]];
        e.max_args = s.max_args;
        e.min_args = s.min_args;
        for (int a = 0; a < EFUN_CHECKED_ARGS; a++) e.arg_types[a] = s.arg_masks[a];
        e.default_arg = rows[i].default_arg;
        e.return_type = s.return_type;
        e.name = rows[i].name;
        e.arg_type_index = arg_type_starts[i];
    }
    return t;
}

}  // namespace

constinit const std::array<instr_t, NUM_INSTRS> instrs = build_instrs();
// One entry per row, aliases included, while instrs has one per token. Unlike the other two tables
// this one stays writable at run time.
constinit std::array<keyword_t, NUM_PREDEFS> predefs = build_predefs();
constinit const std::array<int16_t, NUM_EFUN_ARG_TYPES> efun_arg_types = arg_type_words;

static bool in_onearg_range(int token) { return token >= ONEARG_BASE && token <= LAST_ONEARG_TOKEN; }

static bool same_entry(const keyword_t &k, const instr_t &e) {
    // The name test also matters to check_instr_tables, which passes the name to strcmp only after
    // this function has returned true.
    if (e.min_args != k.min_args || e.max_args != k.max_args || e.default_arg != k.default_arg ||
        e.return_type != k.return_type || e.arg_type_index != k.arg_type_index || !e.name)
        return false;
    for (int a = 0; a < EFUN_CHECKED_ARGS; a++)
        if (e.arg_types[a] != k.arg_types[a]) return false;
    return true;
}

// Returns null when the tables agree, else a text for the first fault found, in a static buffer
// that the next failing call overwrites. Aliases wait for a second pass, since they can be judged
// only once every real efun has marked its token.
const char *check_instr_tables(const keyword_t *protos, int num_protos, const instr_t *table) {
    static char fault[160];
    bool used[NUM_INSTRS] = {};
    int highest = 0;
    for (int i = 0; i < num_protos; i++) {
        const keyword_t &k = protos[i];
        int token = k.token & EFUN_TOKEN_MASK;
        // Must come first: the token indexes used and table below.
        if (token < ONEARG_BASE || token >= NUM_INSTRS) {
            snprintf(fault, sizeof fault, "efun %s has token %d outside the efun range", k.word, token);
            return fault;
        }
        if (k.token & EFUN_ALIAS_FLAG) continue;
        bool one_arg = k.min_args == 1 && k.max_args == 1;
        if (one_arg != in_onearg_range(token)) {
            snprintf(fault, sizeof fault, "efun %s (%d..%d arguments) has token %d in the wrong range", k.word,
                     k.min_args, k.max_args, token);
            return fault;
        }
        if (used[token]) {
            snprintf(fault, sizeof fault, "efun %s reuses token %d", k.word, token);
            return fault;
        }
        used[token] = true;
        if (token > highest) highest = token;
        if (!same_entry(k, table[token]) || strcmp(table[token].name, k.word) != 0) {
            snprintf(fault, sizeof fault, "instruction entry %d does not match efun %s", token, k.word);
            return fault;
        }
    }
    // Finds the first free one-byte token. From there up to EFUN_ESCAPE_BASE every token must be
    // free, and from EFUN_ESCAPE_BASE to the highest every token must be taken.
    int onearg_end = ONEARG_BASE;
    while (onearg_end <= LAST_ONEARG_TOKEN && used[onearg_end]) onearg_end++;
    for (int token = onearg_end; token <= highest; token++) {
        // Faults when a token is used inside the free gap or unused beyond it: with one-byte efuns
        // on the first ten tokens, an eleventh is expected to be free.
        if (used[token] == (token >= onearg_end && token < EFUN_ESCAPE_BASE)) {
            snprintf(fault, sizeof fault, "efun tokens are not consecutive at %d", token);
            return fault;
        }
    }
    for (int i = 0; i < num_protos; i++) {
        const keyword_t &k = protos[i];
        if (!(k.token & EFUN_ALIAS_FLAG)) continue;
        int token = k.token & EFUN_TOKEN_MASK;
        // A used token already passed same_entry, so its name is not null. An equal name would
        // mean that the alias repeats the efun itself.
        if (!used[token] || !strcmp(table[token].name, k.word)) {
            snprintf(fault, sizeof fault, "alias %s does not share the entry of an efun", k.word);
            return fault;
        }
    }
    return nullptr;
}

void init_num_args() {
    if (const char *fault = check_instr_tables(predefs.data(), NUM_PREDEFS, instrs.data()))
        fatal("Instruction table: %s.\n", fault);
}

// Null both for a code outside the table and for an entry without a name, such as code 0, so
// callers need one test for both.
static const char *instr_name(int code) {
    return code >= 0 && code < NUM_INSTRS ? instrs[code].name : nullptr;
}

const char *query_instr_name(int code) {
    // Holds the number for a nameless code and is reused by each such call. get_f_name has a
    // buffer of its own, so one result of each can appear in the same output line.
    static char number[16];
    if (const char *name = instr_name(code)) return name;
    snprintf(number, sizeof number, "%d", code);
    return number;
}

const char *get_f_name(int code) {
    static char other[24];
    if (const char *name = instr_name(code)) return name;
    snprintf(other, sizeof other, "<OTHER %d>", code);
    return other;
}

void error_illegal_instruction(int code) { error("Illegal instruction code %d.\n", code); }

void error_missing_efun(int token) { error("Efun %s() is not available in this driver.\n", get_f_name(token)); }
