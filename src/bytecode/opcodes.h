// Instruction codes and efun tokens, computed at compile time from the rows
// of instrs.def: the base opcodes F_POP .. F_EXPAND_VARARGS, one constant F_<NAME>
// per efun, the token ranges, and the parsed efun signatures.
#pragma once
#include <array>
#include <cstdint>

#include "bytecode/types.h"
#include "values/funptr.h"
#include "values/svalue.h"

// Base instructions. Code 0 is never executed: the code generator writes it
// as a placeholder and always overwrites it.
enum : int {
    F_PLACEHOLDER = 0,
#define OPCODE(c, name, operands) F_##c,
#include "bytecode/instrs.def"
    NUM_BASE_OPCODES_END
};

constexpr int LAST_BASE_OPCODE = NUM_BASE_OPCODES_END - 1;
static_assert(LAST_BASE_OPCODE == 113 && F_FUNCTION_CONSTRUCTOR == 107 && F_LOR == 36,
              "base opcode numbering is fixed");

// One-byte efun calls: the opcode is the token itself.
constexpr int ONEARG_BASE = 114;
constexpr int LAST_ONEARG_TOKEN = 223;
// Escape range: F_EFUN0..F_EFUNV followed by token - EFUN_ESCAPE_BASE.
constexpr int EFUN_ESCAPE_BASE = 224;
// Entries of `instrs` (every opcode and token, alias bit cleared).
constexpr int NUM_INSTRS = 512;
// Set on a prototype's token when the efun is another name of its target.
constexpr uint16_t EFUN_ALIAS_FLAG = 0x400;
// Token bits that name the instruction (alias flag cleared).
constexpr uint16_t EFUN_TOKEN_MASK = 0x3FF;

// default_arg values that are not numbers.
constexpr int16_t DEFAULT_NONE = 255;
constexpr int16_t DEFAULT_THIS_OBJECT = 254;

// At most this many leading arguments have runtime type masks.
constexpr int EFUN_CHECKED_ARGS = 4;


// One efun row of instrs.def, as written.
struct efun_row_t {
    const char *name;
    const char *result;
    const char *args;
    int16_t default_arg;
    int16_t alias_of;  // row index of the target, or -1
};

// An efun row's signature, parsed.
struct efun_sig_t {
    int16_t min_args;  // a default counts as a present argument
    int16_t max_args;  // -1 for unlimited
    int16_t return_type;
    uint16_t arg_masks[EFUN_CHECKED_ARGS];  // runtime type bits per argument
    int16_t num_lists;                      // declared arguments (type lists)
    int16_t num_list_words;                 // words of those lists, terminators included
    bool optional_without_default;          // some argument may be left out without a default
};

namespace efun_def {

constexpr int16_t NONE = DEFAULT_NONE;
constexpr int16_t THIS = DEFAULT_THIS_OBJECT;

enum : int16_t {
#define EFUN(c, name, result, args, def, handler) ROW_##c,
#define ALIAS(c, name, target, result, args, def) ROW_##c,
#include "bytecode/instrs.def"
    NUM_ROWS
};

inline constexpr efun_row_t rows[NUM_ROWS] = {
#define EFUN(c, name, result, args, def, handler) {#name, result, args, def, -1},
#define ALIAS(c, name, target, result, args, def) {#name, result, args, def, ROW_##target},
#include "bytecode/instrs.def"
};

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

constexpr bool word_is(const char *s, int len, const char *word) {
    int i = 0;
    for (; i < len; i++)
        if (word[i] != s[i]) return false;
    return word[i] == '\0';
}

// Base code of a type word such as "string" (len characters at s).
constexpr uint16_t base_type(const char *s, int len) {
    struct named_t {
        const char *word;
        uint16_t type;
    };
    constexpr named_t names[] = {
        {"int", CT_INT},     {"string", CT_STRING}, {"object", CT_OBJECT}, {"mapping", CT_MAPPING},
        {"function", CT_FUNCTION}, {"float", CT_FLOAT}, {"buffer", CT_BUFFER}, {"mixed", CT_MIXED},
    };
    for (const named_t &n : names)
        if (word_is(s, len, n.word)) return n.type;
    throw "unknown type word in an efun row";
}

// Runtime type bits of values a compile-time type accepts.
constexpr uint16_t runtime_mask(uint16_t type) {
    if (type & CT_ARRAY) return T_ARRAY;
    switch (type) {
    case CT_INT: return T_INT;
    case CT_STRING: return T_STRING;
    case CT_OBJECT: return T_OBJECT;
    case CT_MAPPING: return T_MAPPING;
    case CT_FUNCTION: return T_FUNCTION;
    case CT_FLOAT: return T_FLOAT;
    case CT_BUFFER: return T_BUFFER;
    default: return T_ANY;
    }
}

// Reads one type ("name" or "name*") at s[pos], skipping blanks; advances pos.
constexpr uint16_t read_type(const char *s, int &pos) {
    while (is_blank(s[pos])) pos++;
    int start = pos;
    while (s[pos] >= 'a' && s[pos] <= 'z') pos++;
    uint16_t type = base_type(s + start, pos - start);
    if (s[pos] == '*') {
        type |= CT_ARRAY;
        pos++;
    }
    while (is_blank(s[pos])) pos++;
    return type;
}

// Calls visit(argument number, type) for every accepted type of every
// declared argument; returns the signature.
template <typename Visit>
constexpr efun_sig_t walk_signature(const efun_row_t &row, Visit visit) {
    efun_sig_t sig{};
    sig.return_type = word_is(row.result, 4, "void") && row.result[4] == '\0' ? CT_NO_VALUE : 0;
    if (sig.return_type == 0) {
        int p = 0;
        sig.return_type = static_cast<int16_t>(read_type(row.result, p));
        if (row.result[p]) throw "bad result type in an efun row";
    }
    const char *s = row.args;
    int pos = 0;
    int required = 0;
    bool unlimited = false;
    while (is_blank(s[pos])) pos++;
    while (s[pos]) {
        if (unlimited) throw "\"...\" must end an efun argument list";
        if (s[pos] == '.') {
            if (s[pos + 1] != '.' || s[pos + 2] != '.') throw "bad \"...\" in an efun row";
            pos += 3;
            unlimited = true;
        } else {
            bool optional = s[pos] == '[';
            if (optional) pos++;
            else if (sig.num_lists > required) throw "required argument after an optional one";
            int arg = sig.num_lists;
            uint16_t mask = 0;
            for (;;) {
                uint16_t type = read_type(s, pos);
                mask |= runtime_mask(type);
                visit(arg, type);
                sig.num_list_words++;
                if (s[pos] != '|') break;
                pos++;
            }
            sig.num_list_words++;
            if (optional) {
                if (s[pos] != ']') throw "missing ] in an efun row";
                pos++;
            } else {
                required++;
            }
            if (arg < EFUN_CHECKED_ARGS) sig.arg_masks[arg] = mask;
            sig.num_lists++;
        }
        while (is_blank(s[pos])) pos++;
        if (s[pos] == ',') pos++;
        while (is_blank(s[pos])) pos++;
    }
    bool has_default = row.default_arg != DEFAULT_NONE;
    if (has_default && required == sig.num_lists) throw "a default needs an optional last argument";
    if (has_default && required + 1 != sig.num_lists) throw "a default fills exactly one missing argument";
    if (unlimited && required != sig.num_lists) throw "an unlimited efun has only required arguments";
    sig.min_args = static_cast<int16_t>(required + (has_default ? 1 : 0));
    sig.max_args = static_cast<int16_t>(unlimited ? -1 : sig.num_lists);
    sig.optional_without_default = sig.min_args != sig.max_args && !unlimited;
    return sig;
}

constexpr efun_sig_t parse_signature(const efun_row_t &row) {
    return walk_signature(row, [](int, uint16_t) {});
}

inline constexpr std::array<efun_sig_t, NUM_ROWS> sigs = [] {
    std::array<efun_sig_t, NUM_ROWS> a{};
    for (int i = 0; i < NUM_ROWS; i++) a[i] = parse_signature(rows[i]);
    return a;
}();

// A non-alias efun that is always called with exactly one argument.
constexpr bool takes_one_arg(int row) {
    return rows[row].alias_of < 0 && sigs[row].min_args == 1 && sigs[row].max_args == 1;
}

// Instruction token of each row: one-argument efuns from ONEARG_BASE, the
// others from EFUN_ESCAPE_BASE, both in row order; an alias has its target's.
inline constexpr std::array<int16_t, NUM_ROWS> tokens = [] {
    std::array<int16_t, NUM_ROWS> t{};
    int next_onearg = ONEARG_BASE;
    int next_escape = EFUN_ESCAPE_BASE;
    for (int i = 0; i < NUM_ROWS; i++)
        if (rows[i].alias_of < 0) t[i] = static_cast<int16_t>(takes_one_arg(i) ? next_onearg++ : next_escape++);
    for (int i = 0; i < NUM_ROWS; i++)
        if (rows[i].alias_of >= 0) {
            if (rows[rows[i].alias_of].alias_of >= 0) throw "an alias must name a real efun";
            t[i] = t[rows[i].alias_of];
        }
    return t;
}();

constexpr int count_rows(bool onearg) {
    int n = 0;
    for (int i = 0; i < NUM_ROWS; i++)
        if (rows[i].alias_of < 0 && takes_one_arg(i) == onearg) n++;
    return n;
}

}  // namespace efun_def

// Efun tokens. An alias's constant is its target's token (what it compiles to).
enum : int {
#define EFUN(c, name, result, args, def, handler) F_##c = efun_def::tokens[efun_def::ROW_##c],
#define ALIAS(c, name, target, result, args, def) F_##c = efun_def::tokens[efun_def::ROW_##c],
#include "bytecode/instrs.def"
};

constexpr int NUM_PREDEFS = efun_def::NUM_ROWS;
// Highest one-byte efun token in use, and the highest token of all.
constexpr int LAST_ONEARG_EFUN = ONEARG_BASE + efun_def::count_rows(true) - 1;
constexpr int LAST_EFUN_TOKEN = EFUN_ESCAPE_BASE + efun_def::count_rows(false) - 1;
// Entries of `efun_table`, indexed by token - ONEARG_BASE.
constexpr int NUM_EFUN_TOKENS = LAST_EFUN_TOKEN - ONEARG_BASE + 1;

static_assert(LAST_ONEARG_EFUN <= LAST_ONEARG_TOKEN,
              "too many one-argument efuns for the one-byte range");
static_assert(LAST_EFUN_TOKEN <= 255 + EFUN_ESCAPE_BASE, "escape tokens must fit the selector byte");
static_assert(LAST_EFUN_TOKEN < NUM_INSTRS, "instrs must hold every token");
