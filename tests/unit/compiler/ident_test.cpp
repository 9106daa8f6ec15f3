// The identifier table: reserved words and efuns, meanings that shadow
// each other during a compilation and vanish after it, crowded buckets,
// and the type names used in compile messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecode/instrs.h"
#include "bytecode/program.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "driver/driver_state.h"

namespace {

// Checks the identifier table through the entries it hands out: one entry per name carries several
// index fields, where -1 means no such meaning, and a value that counts the meanings held, except
// for reserved words, where it carries the type or modifier. The tests get entries by name, give
// and take meanings with attach and detach in place of the parser, then call
// free_unused_identifiers as the end of a compilation and look the names up again. The last two
// tests use the same fixture for type names and type errors. Entries and the class name hook are
// shared global state, so each test starts from a reset driver and clears both afterwards.
class IdentTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_driver_state();
        init_identifiers();
    }
    void TearDown() override {
        free_unused_identifiers();
        ident_class_name = nullptr;
    }

    // Counts a meaning only when the index was -1, so rebinding an index that is already set
    // changes its number but not value. Setting function_index on an efun's entry takes value from
    // 1 to 2. Writing an index without this step would leave value out of line with the meanings
    // present.
    template <typename Index>
    static void attach(Index &index, ident_hash_elem_t *e, int value) {
        if (index == -1) e->value++;
        index = static_cast<Index>(value);
    }
    // Undoes attach. An index that is already -1 returns early, so detaching twice cannot lower
    // value twice.
    template <typename Index>
    static void detach(Index &index, ident_hash_elem_t *e) {
        if (index == -1) return;
        index = -1;
        e->value--;
    }
};

TEST_F(IdentTest, ReservedWords) {
    const struct {
        const char *word;
        int token;
        int value;
    } cases[] = {
        {"int", L_BASIC_TYPE, CT_INT},        {"void", L_BASIC_TYPE, CT_VOID},
        {"mixed", L_BASIC_TYPE, CT_MIXED},    {"static", L_TYPE_MODIFIER, MOD_STATIC},
        {"varargs", L_TYPE_MODIFIER, MOD_VARARGS}, {"foreach", L_FOREACH, 0},
        {"time_expression", L_TIME_EXPRESSION, 0}, {"parse_command", L_PARSE_COMMAND, 0},
    };
    for (const auto &c : cases) {
        ident_hash_elem_t *e = lookup_ident(c.word);
        ASSERT_NE(e, nullptr) << c.word;
        EXPECT_TRUE(e->token & ID_RESERVED) << c.word;
        EXPECT_EQ(e->token & ID_TOKEN_MASK, c.token) << c.word;
        EXPECT_EQ(e->value, c.value) << c.word;
    }
}

TEST_F(IdentTest, EveryEfunHasItsPrototype) {
    for (int i = 0; i < NUM_PREDEFS; i++) {
        ident_hash_elem_t *e = lookup_ident(predefs[i].word);
        ASSERT_NE(e, nullptr) << predefs[i].word;
        EXPECT_TRUE(e->token & ID_EFUN);
        // The index is the efun's position in predefs, and the efun meaning alone accounts for a
        // value of 1.
        EXPECT_EQ(e->efun_index, i);
        EXPECT_EQ(e->value, 1);
    }
    EXPECT_EQ(lookup_ident("no_such_efun_here"), nullptr);
}

TEST_F(IdentTest, AFunctionNamedLikeAnEfunShadowsItOnlyInsideItsProgram) {
    ident_hash_elem_t *e = find_or_add_ident("sizeof");
    // Adding a known name returns the existing entry, so the function and the efun share one entry
    // instead of competing for the name.
    ASSERT_EQ(e, lookup_ident("sizeof"));
    attach(e->function_index, e, 4);
    EXPECT_EQ(e->value, 2);
    EXPECT_EQ(e->function_index, 4);
    free_unused_identifiers();
    ident_hash_elem_t *after = lookup_ident("sizeof");
    ASSERT_EQ(after, e);
    // Only the program's meaning is dropped: function_index returns to -1 and value from 2 to 1,
    // while efun_index stays.
    EXPECT_EQ(after->function_index, -1);
    EXPECT_NE(after->efun_index, -1);
    EXPECT_EQ(after->value, 1);
}

TEST_F(IdentTest, ABlockLocalShadowsAGlobalOnlyInsideItsBlock) {
    ident_hash_elem_t *e = find_or_add_ident("counter");
    // The entry already exists, but with value 0 a lookup reports the name as unknown.
    EXPECT_EQ(lookup_ident("counter"), nullptr);  // no meaning yet
    attach(e->global_index, e, 2);
    ASSERT_EQ(lookup_ident("counter"), e);
    attach(e->local_index, e, 0);
    EXPECT_EQ(e->value, 2);
    EXPECT_EQ(e->local_index, 0);
    detach(e->local_index, e);  // the block ends
    ASSERT_EQ(lookup_ident("counter"), e);
    EXPECT_EQ(e->global_index, 2);
    EXPECT_EQ(e->value, 1);
    free_unused_identifiers();
    EXPECT_EQ(lookup_ident("counter"), nullptr);
}

TEST_F(IdentTest, NoLocalSurvivesItsCompilation) {
    // A local named like an efun, attached to the efun's entry as the
    // parser found it, without going through find_or_add_ident.
    ident_hash_elem_t *efun = lookup_ident("environment");
    ASSERT_NE(efun, nullptr);
    attach(efun->local_index, efun, 3);
    ident_hash_elem_t *temp = find_or_add_ident("scratch_local");
    attach(temp->local_index, temp, 1);
    attach(temp->class_index, temp, 0);
    free_unused_identifiers();
    EXPECT_EQ(efun->local_index, -1);
    EXPECT_EQ(efun->value, 1);
    EXPECT_EQ(lookup_ident("scratch_local"), nullptr);
    // The name is asked for again instead of reusing temp, and the entry must come back blank,
    // with neither the old local index 1 nor the class index 0.
    ident_hash_elem_t *fresh = find_or_add_ident("scratch_local");
    EXPECT_EQ(fresh->local_index, -1);
    EXPECT_EQ(fresh->class_index, -1);
    EXPECT_EQ(fresh->value, 0);
}

TEST_F(IdentTest, ManyNamesInTheTableAtOnce) {
    // More names than the table starts with room for, all alike in the
    // characters the permanent buckets hash.
    std::vector<std::string> names;
    for (int i = 0; i < 9000; i++) names.push_back("a_long_common_name_prefix_" + std::to_string(i));
    for (size_t i = 0; i < names.size(); i++) {
        ident_hash_elem_t *e = find_or_add_ident(names[i].c_str());
        // Asking twice before a meaning is attached must still find the first entry, not add a
        // duplicate.
        EXPECT_EQ(find_or_add_ident(names[i].c_str()), e);
        attach(e->global_index, e, static_cast<int>(i));
    }
    // Checked in a second pass, once all names are in, so that an entry lost or mixed up by later
    // additions shows as a null or a wrong index.
    for (size_t i = 0; i < names.size(); i++) {
        ident_hash_elem_t *e = lookup_ident(names[i].c_str());
        ASSERT_NE(e, nullptr) << names[i];
        EXPECT_EQ(e->global_index, static_cast<int>(i));
    }
    for (int i = 0; i < NUM_PREDEFS; i++) EXPECT_NE(lookup_ident(predefs[i].word), nullptr);
    free_unused_identifiers();
    for (const std::string &n : names) EXPECT_EQ(lookup_ident(n.c_str()), nullptr) << n;
    for (int i = 0; i < NUM_PREDEFS; i++) EXPECT_NE(lookup_ident(predefs[i].word), nullptr);
    EXPECT_NE(lookup_ident("int"), nullptr);
}

TEST_F(IdentTest, APermanentEntrySurvivesCompilations) {
    ident_hash_elem_t *e = find_or_add_perm_ident("my_simul_efun");
    // The flag is or-ed in so that bits already in token are kept.
    e->token |= ID_SIMUL_EFUN;
    attach(e->simul_index, e, 0);
    EXPECT_EQ(find_or_add_perm_ident("my_simul_efun"), e);
    attach(e->function_index, e, 9);
    free_unused_identifiers();
    ASSERT_EQ(lookup_ident("my_simul_efun"), e);
    EXPECT_EQ(e->simul_index, 0);
    EXPECT_EQ(e->function_index, -1);
}

TEST_F(IdentTest, TypeNames) {
    // Class types carry their index in the low bits, so CT_CLASS | 3 asks this hook for class 3
    // and prints as "point".
    ident_class_name = [](int index) { return index == 3 ? "point" : "other"; };
    const struct {
        int type;
        const char *text;
    } cases[] = {
        {CT_INT, "int "},
        {CT_STRING | CT_ARRAY, "string * "},
        {CT_NO_VALUE, "void "},
        {CT_UNKNOWN, "unknown "},
        {CT_MIXED | (MOD_STATIC | MOD_PRIVATE), "static private mixed "},
        {CT_FUNCTION | (MOD_VARARGS | MOD_NOMASK | MOD_PUBLIC | MOD_PROTECTED),
         "nomask protected public varargs function "},
        {CT_CLASS | 3, "class point "},
        {CT_CLASS | 3 | CT_ARRAY, "class point * "},
    };
    char buf[128];
    for (const auto &c : cases) {
        get_type_name(buf, buf + sizeof buf, c.type);
        EXPECT_STREQ(buf, c.text) << c.type;
    }
    // Without a hook the class name is empty, which leaves the two spaces around it side by side.
    ident_class_name = nullptr;
    get_type_name(buf, buf + sizeof buf, CT_CLASS | 3);
    EXPECT_STREQ(buf, "class  ");
    char *end = get_two_types(buf, buf + sizeof buf, CT_INT, CT_STRING | CT_ARRAY);
    EXPECT_STREQ(buf, "( int vs string * )");
    // The returned pointer is at the terminating null, so a caller can go on appending from there.
    EXPECT_EQ(end, buf + strlen(buf));
    // Six bytes hold five characters and the terminating null, so "mapping " is cut to "mappi"
    // instead of running past the end.
    char tiny[6];
    get_type_name(tiny, tiny + sizeof tiny, CT_MAPPING);
    EXPECT_STREQ(tiny, "mappi");
}

// Lives outside the test because the error hook below is a lambda without captures and can reach
// only static storage.
std::vector<std::string> reported;

TEST_F(IdentTest, TypeErrorReportsTheQuotedTypeName) {
    reported.clear();
    lex_client.error = [](const char *m) { reported.push_back(m); };
    type_error("Bad argument", CT_OBJECT | CT_ARRAY);
    // TearDown does not restore the lexer's hooks, so the test does it itself before checking.
    reset_lex_client();
    EXPECT_EQ(reported, (std::vector<std::string>{"Bad argument: \"object * \""}));
}

}  // namespace
