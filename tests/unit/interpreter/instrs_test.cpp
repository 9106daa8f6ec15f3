// The instruction and efun tables: prototypes as the compiler sees them, the
// token partition and its start-up check, aliases, names and efun call forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bytecode/bytecode.h"
#include "bytecode/instrs.h"

namespace {

// Linear search by name. An unknown name records a failure but still returns the first row, so the
// caller gets a valid reference and its further expectations compare against the wrong efun.
const keyword_t &predef(const char *name) {
    for (const keyword_t &k : predefs)
        if (!strcmp(k.word, name)) return k;
    ADD_FAILURE() << "no efun " << name;
    return predefs[0];
}

// The mask drops the alias flag, so an alias yields the token of its target.
int token_of(const char *name) { return predef(name).token & EFUN_TOKEN_MASK; }

// The compile-time type lists of an efun, one vector per argument.
std::vector<std::vector<int>> arg_lists(const keyword_t &k) {
    // With max_args -1 only the required arguments have type lists: call_other, with 2 and -1,
    // gives two.
    int lists = k.max_args == -1 ? k.min_args : k.max_args;
    std::vector<std::vector<int>> out(lists);
    // The lists lie one after another, each ended by a zero. The increment in the loop condition
    // also steps over that zero, which leaves pos at the next argument's list.
    int pos = k.arg_type_index;
    for (int a = 0; a < lists; a++)
        while (efun_arg_types[pos++]) out[a].push_back(efun_arg_types[pos - 1]);
    return out;
}

TEST(InstrTables, StartUpCheckAcceptsTheBuiltTables) {
    EXPECT_EQ(check_instr_tables(predefs.data(), NUM_PREDEFS, instrs.data()), nullptr);
    // Nothing is expected of this call except that it returns on the built tables.
    init_num_args();
}

// Each case damages its own fresh copy of the tables, so cases can't mask one another. A non-null
// result is enough; the message text isn't compared.
TEST(InstrTables, CheckCatchesBrokenPartitions) {
    struct mutation_t {
        const char *what;
        void (*apply)(std::vector<keyword_t> &, std::vector<instr_t> &);
    } cases[] = {
        {"optional argument without default in the one-byte range",
         [](std::vector<keyword_t> &p, std::vector<instr_t> &t) {
             for (keyword_t &k : p)
                 if (!strcmp(k.word, "environment")) {
                     // Takes the slot just past the last one-argument efun if the range has room,
                     // otherwise its first slot. The entry is copied along so that it still
                     // matches the prototype and the misplaced token is what stands out.
                     int free_token = LAST_ONEARG_EFUN + 1 <= LAST_ONEARG_TOKEN ? LAST_ONEARG_EFUN + 1 : ONEARG_BASE;
                     t[free_token] = t[k.token];
                     k.token = static_cast<uint16_t>(free_token);
                 }
         }},
        {"one-argument efun in the escape range",
         [](std::vector<keyword_t> &p, std::vector<instr_t> &t) {
             for (keyword_t &k : p)
                 if (!strcmp(k.word, "sizeof")) {
                     // The reverse move: an efun with exactly one argument goes past the last efun
                     // token, again with its entry.
                     t[LAST_EFUN_TOKEN + 1] = t[k.token];
                     k.token = static_cast<uint16_t>(LAST_EFUN_TOKEN + 1);
                 }
         }},
        {"two efuns on one token",
         [](std::vector<keyword_t> &p, std::vector<instr_t> &) {
             p[1].token = p[0].token;
             // Copying the argument counts lets the second row agree with the shared entry on
             // them, so a count mismatch can't be what triggers the report.
             p[1].min_args = p[0].min_args;
             p[1].max_args = p[0].max_args;
         }},
        {"entry that does not match its prototype",
         [](std::vector<keyword_t> &p, std::vector<instr_t> &t) { t[F_CALL_OTHER].min_args = 1; }},
        {"alias with an entry of its own",
         [](std::vector<keyword_t> &p, std::vector<instr_t> &t) { t[F_SIZEOF].name = "strlen"; }},
        {"token above the instruction table",
         [](std::vector<keyword_t> &p, std::vector<instr_t> &) { p[0].token = NUM_INSTRS + 1; }},
    };
    for (const mutation_t &m : cases) {
        std::vector<keyword_t> protos(predefs.begin(), predefs.end());
        std::vector<instr_t> table(instrs.begin(), instrs.end());
        // The last case uses token NUM_INSTRS + 1, so the copy needs NUM_INSTRS + 2 entries to
        // keep that index inside the vector.
        table.resize(NUM_INSTRS + 2);
        m.apply(protos, table);
        EXPECT_NE(check_instr_tables(protos.data(), NUM_PREDEFS, table.data()), nullptr) << m.what;
    }
}

TEST(InstrTables, OneByteTokensAreExactlyTheOneArgumentEfuns) {
    for (const keyword_t &k : predefs) {
        // An alias token carries the flag bit and can't be compared with the ranges as it stands.
        if (k.token & EFUN_ALIAS_FLAG) continue;
        int token = k.token;
        bool one_byte = token >= ONEARG_BASE && token <= LAST_ONEARG_TOKEN;
        // The equality works both ways: a one-argument efun outside the range fails, and so does
        // any other efun inside it.
        EXPECT_EQ(one_byte, k.min_args == 1 && k.max_args == 1) << k.word;
        EXPECT_LE(token, LAST_EFUN_TOKEN) << k.word;
    }
    // These accept one argument but also none, so they must sit in the escape range.
    for (const char *name : {"environment", "shutdown", "remove_call_out", "query_ip_name", "flush_messages"}) {
        EXPECT_GE(token_of(name), EFUN_ESCAPE_BASE) << name;
        EXPECT_EQ(predef(name).min_args, 0) << name;
        EXPECT_EQ(predef(name).max_args, 1) << name;
    }
    for (const char *name : {"all_inventory", "this_player", "previous_object", "sizeof", "acos"})
        EXPECT_LE(token_of(name), LAST_ONEARG_TOKEN) << name;
}

// A default doesn't lower min_args: strsrch stays at 3 and 3 with default 0. The lists are
// compared in table order, so reordering the types of an argument fails too.
TEST(InstrTables, TellingPrototypeRows) {
    const int S = CT_STRING, F = CT_FUNCTION, O = CT_OBJECT, A = CT_ARRAY;
    struct row_t {
        const char *name;
        int min_args, max_args, return_type, default_arg;
        std::vector<std::vector<int>> lists;
    } rows[] = {
        {"acos", 1, 1, CT_FLOAT, DEFAULT_NONE, {{CT_FLOAT}}},
        {"add_action", 2, 3, CT_NO_VALUE, DEFAULT_NONE, {{S, F}, {S, S | A}, {CT_INT}}},
        {"all_inventory", 1, 1, O | A, DEFAULT_THIS_OBJECT, {{O}}},
        {"call_other", 2, -1, CT_MIXED, DEFAULT_NONE, {{O, S, O | A}, {S, CT_MIXED | A}}},
        {"clone_object", 1, -1, O, DEFAULT_NONE, {{S}}},
        {"sizeof", 1, 1, CT_INT, DEFAULT_NONE, {{CT_MIXED}}},
        {"strsrch", 3, 3, CT_INT, 0, {{S}, {S, CT_INT}, {CT_INT}}},
        {"find_object", 2, 2, O, 0, {{S}, {CT_INT}}},
        {"shadow", 2, 2, O, 1, {{O}, {CT_INT}}},
        {"time", 0, 0, CT_INT, DEFAULT_NONE, {}},
    };
    for (const row_t &r : rows) {
        const keyword_t &k = predef(r.name);
        EXPECT_EQ(k.min_args, r.min_args) << r.name;
        EXPECT_EQ(k.max_args, r.max_args) << r.name;
        EXPECT_EQ(k.return_type, r.return_type) << r.name;
        EXPECT_EQ(k.default_arg, r.default_arg) << r.name;
        EXPECT_EQ(arg_lists(k), r.lists) << r.name;
    }
}

// The mask merges an argument's whole type list and keeps no element type for arrays: call_other's
// object, string and array of objects become T_OBJECT | T_STRING | T_ARRAY. CT_MIXED becomes
// T_ANY.
TEST(InstrTables, RuntimeMasksFollowTheArgumentTypes) {
    const instr_t &call_other = instrs[F_CALL_OTHER];
    EXPECT_EQ(call_other.arg_types[0], T_OBJECT | T_STRING | T_ARRAY);
    EXPECT_EQ(call_other.arg_types[1], T_STRING | T_ARRAY);
    EXPECT_EQ(instrs[F_SIZEOF].arg_types[0], T_ANY);
    EXPECT_EQ(instrs[F_TO_INT].arg_types[0], T_STRING | T_FLOAT | T_INT | T_BUFFER);
    EXPECT_EQ(instrs[F_MESSAGE].arg_types[3], T_OBJECT | T_ARRAY);
}

// An alias shares the instruction but keeps its own prototype row, so the default can tell names
// apart: this_user passes 0 and this_interactive 1 to this_player.
TEST(InstrTables, AliasesShareTheirTargetsEntry) {
    struct alias_t {
        const char *alias, *target;
        int default_arg;
    } aliases[] = {
        {"all_previous_objects", "previous_object", -1}, {"arrayp", "pointerp", DEFAULT_NONE},
        {"eval_cost", "set_eval_limit", -1},              {"max_eval_cost", "set_eval_limit", 1},
        {"reset_eval_cost", "set_eval_limit", 0},         {"filter_array", "filter", DEFAULT_NONE},
        {"filter_mapping", "filter", DEFAULT_NONE},       {"inherit_list", "shallow_inherit_list", DEFAULT_THIS_OBJECT},
        {"load_object", "find_object", 1},                {"map_array", "map", DEFAULT_NONE},
        {"map_mapping", "map", DEFAULT_NONE},             {"nullp", "undefinedp", DEFAULT_NONE},
        {"strlen", "sizeof", DEFAULT_NONE},               {"this_interactive", "this_player", 1},
        {"this_user", "this_player", 0},
    };
    for (const alias_t &a : aliases) {
        const keyword_t &k = predef(a.alias);
        EXPECT_TRUE(k.token & EFUN_ALIAS_FLAG) << a.alias;
        // The target's token is deliberately left unmasked, so an alias pointing at another alias
        // would fail here.
        EXPECT_EQ(k.token & EFUN_TOKEN_MASK, predef(a.target).token) << a.alias;
        EXPECT_STREQ(instrs[k.token & EFUN_TOKEN_MASK].name, a.target) << a.alias;
        EXPECT_EQ(k.default_arg, a.default_arg) << a.alias;
    }
    EXPECT_EQ(F_STRLEN, F_SIZEOF);
    // The argument types also belong to the alias: strlen takes only a string, while sizeof takes
    // mixed.
    EXPECT_EQ(arg_lists(predef("strlen")), std::vector<std::vector<int>>{{CT_STRING}});
}

// Codes without a name, including negative ones and those past the table, come back as their
// decimal number, which get_f_name wraps in <OTHER n>. The literals 338 and 512 follow from the
// table sizes and must change when those do.
TEST(InstrTables, InstructionNames) {
    struct name_t {
        int code;
        const char *query, *f_name;
    } names[] = {
        {F_POP, "pop", "pop"},
        {F_PUSH, "2", "<OTHER 2>"},
        {F_EFUNV, "7", "<OTHER 7>"},
        {F_LOR, "||", "||"},
        {F_OR_EQ, "|=", "|="},
        {F_OR, "|", "|"},
        {F_NBYTE, "-byte", "-byte"},
        {F_NEGATE, "-", "-"},
        {F_EXPAND_VARARGS, "expand_varargs", "expand_varargs"},
        {F_THIS_OBJECT, "this_object", "this_object"},
        {LAST_EFUN_TOKEN + 1, "338", "<OTHER 338>"},
        {-3, "-3", "<OTHER -3>"},
        {NUM_INSTRS, "512", "<OTHER 512>"},
    };
    for (const name_t &n : names) {
        EXPECT_EQ(std::string(query_instr_name(n.code)), n.query) << n.code;
        EXPECT_EQ(std::string(get_f_name(n.code)), n.f_name) << n.code;
    }
}

// A one-byte efun is just its token. Others emit F_EFUN0 to F_EFUN3 and the token minus
// EFUN_ESCAPE_BASE, or F_EFUNV with a count in between. sprintf takes the counted form even for
// one argument, so num_args alone doesn't decide.
TEST(InstrTables, EfunCallForms) {
    struct form_t {
        int token, num_args;
        std::vector<int> bytes;
    } forms[] = {
        {F_SIZEOF, 1, {F_SIZEOF}},
        {F_TIME, 0, {F_EFUN0, F_TIME - EFUN_ESCAPE_BASE}},
        {F_ENVIRONMENT, 1, {F_EFUN1, F_ENVIRONMENT - EFUN_ESCAPE_BASE}},
        {F_SORT_STRING, 3, {F_EFUN3, F_SORT_STRING - EFUN_ESCAPE_BASE}},
        {F_TERMINAL_COLOUR, 4, {F_EFUNV, 4, F_TERMINAL_COLOUR - EFUN_ESCAPE_BASE}},
        {F_SPRINTF, 1, {F_EFUNV, 1, F_SPRINTF - EFUN_ESCAPE_BASE}},
    };
    for (const form_t &f : forms) {
        efun_call_code_t c = encode_efun_call(f.token, f.num_args, instrs[f.token].max_args);
        EXPECT_EQ(std::vector<int>(c.bytes, c.bytes + c.length), f.bytes) << get_f_name(f.token);
    }
}

TEST(Bytecode, OperandsAreLittleEndianAndRoundTrip) {
    unsigned char b[8] = {};
    store_short(b, 0x1234);
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(b[1], 0x12);
    EXPECT_EQ(load_short(b), 0x1234);
    // Odd offsets here and below check that operands need no alignment, since they follow
    // instruction bytes directly.
    store_short(b + 1, 0xFFFF);
    EXPECT_EQ(load_short(b + 1), 0xFFFF);
    for (int32_t v : {0, 1, -1, INT32_MIN, INT32_MAX, 0x01020304}) {
        store_int(b + 3, v);
        EXPECT_EQ(load_int(b + 3), v);
    }
    // The round trips would pass in any byte order; this pins the low byte first.
    store_int(b, 0x01020304);
    EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{4, 3, 2, 1}));
    for (float f : {0.0f, -1.5f, 3.25e10f}) {
        store_real(b + 1, f);
        EXPECT_EQ(load_real(b + 1), f);
    }
    store_pointer_key(b, uintptr_t(0x1122334455667788ULL));
    EXPECT_EQ(b[0], 0x88);
    EXPECT_EQ(load_pointer_key(b), uintptr_t(0x1122334455667788ULL));
}

// The distance counts from the operand's own first byte, not from the byte after it: with 7 stored
// at 8, forward gives 8 + 7 = 15 and backward 8 - 7 = 1.
TEST(Bytecode, BranchesAreRelativeToTheOperand) {
    unsigned char code[16] = {};
    store_short(code + 8, 7);
    EXPECT_EQ(branch_forward(code + 8), code + 15);
    EXPECT_EQ(branch_backward(code + 8), code + 1);
}

}  // namespace
