// Efuns that hostile arguments could make work far beyond their result:
// terminal_colour with huge widths and indents, repeat_string of nothing,
// implode past the string limit, listings and copies charged per element,
// the built-in sort charged per comparison, unique_array of many keys,
// deep_inventory of a deep nesting and get_dir's wildcard patterns.
#include <climits>
#include <random>

#include "efun_run_fixture.h"
#include "efuns/file.h"
#include "values/object.h"

namespace {

const char *const TOO_LONG = "error *Too long evaluation. Execution aborted.\n";

TEST_F(EfunTest, TerminalColourBoundsWidthAndIndentByTheResult) {
    // Lines longer than the maximum string length are cut anyway, so the
    // largest numbers give what the limit gives, without building more.
    const efun_case_t cases[] = {
        {"terminal_colour(\"x\", ([ ]), 0x7fffffff, -1)", "\"x\""},
        {"terminal_colour(\"aaa bbb\", ([ ]), 0x7fffffff)", "\"aaa bbb\""},
        {"terminal_colour(\"a\\nb\", ([ ]), 0x7fffffff, 3)", "\"a\\n   b\""},
        {"strlen(terminal_colour(\"a\\nb\", ([ ]), 0x7fffffff, 0x7fffffff))", "200000"},
        {"terminal_colour(\"a\\nb\", ([ ]), 0x7fffffff, 0x7fffffff)[0..2]", "\"a\\n \""},
        {"strlen(terminal_colour(\"%^C%^a\\n%^C%^b\", ([ \"C\": \"<c>\" ]), 0x7fffffff, 0x7fffffff))", "200000"},
    };
    EXPECT_EXPRS(cases);
    max_string_length = 12;
    EXPECT_EQ(expr("terminal_colour(\"ab cd\\nef\", ([ ]), 0x7fffffff, 0x7fffffff - 10)"), "\"ab cd\\n      \"");
    EXPECT_EQ(expr("terminal_colour(\"ab cd\\nef\", ([ ]), 13, 0x7fffffff)"), "\"ab cd\\n      \"");
}

TEST_F(EfunTest, RepeatStringOfNothingIsEmptyAtOnce) {
    const efun_case_t cases[] = {
        {"repeat_string(\"\", 0x7fffffff)", "\"\""},
        {"repeat_string(\"\", 2)", "\"\""},
        {"repeat_string(\"ab\", 0x7fffffff)", "UNDEF"},
        {"repeat_string(\"ab\", 3)", "\"ababab\""},
    };
    EXPECT_EXPRS(cases);
}

TEST_F(EfunTest, ImplodeRefusesAResultPastTheMaximumLength) {
    EXPECT_EQ(body("string s = repeat_string(\"x\", 150000); return implode(({ s, s }), \"\");"),
              "error *result of implode() is greater than maximum string length.\n");
    EXPECT_EQ(body("string s = repeat_string(\"x\", 100000); return strlen(implode(({ s, s }), \"\"));"), "200000");
    max_string_length = 5;
    EXPECT_EQ(expr("implode(({ \"ab\", \"cd\" }), \",\")"), "\"ab,cd\"");
    EXPECT_EQ(expr("implode(({ \"ab\", \"cd\" }), \", \")"),
              "error *result of implode() is greater than maximum string length.\n");
}

TEST_F(EfunTest, ListingsAndCopiesCostOneUnitPerElement) {
    // The budget used by the expression alone, which makes 1000 elements.
    const char *setup =
        "mapping m = ([ ]); mixed *a = allocate(1000); int before; "
        "for (int i = 0; i < 1000; i++) { m[i] = i; a[i] = ({ i }); } ";
    const char *makers[] = {
        "allocate(1000)", "keys(m)", "values(m)", "copy(a)", "explode(repeat_string(\"a,\", 999) + \"a\", \",\")",
        "sort_array(a, 1)", "allocate_mapping(600)",
    };
    for (const char *maker : makers) {
        std::string used = body(std::string(setup) + "before = set_eval_limit(-1); " + maker +
                                "; return before - set_eval_limit(-1);");
        EXPECT_GE(atoi(used.c_str()), 1000) << maker << ": " << used;
    }
}

TEST_F(EfunTest, CopyOfOneContainerHeldManyTimesEndsWithTheBudget) {
    // Each level holds the one below twice: 2^30 arrays to copy.
    EXPECT_EQ(body("mixed a = ({ }); for (int i = 0; i < 24; i++) a = ({ a, a }); return sizeof(copy(a));"),
              TOO_LONG);
    EXPECT_EQ(body("mixed a = ({ 1 }); for (int i = 0; i < 5; i++) a = ({ a, a }); return copy(a)[1][0][1][0][1];"),
              "({ 1 })");
}

TEST_F(EfunTest, BuiltinSortChargesItsComparisons) {
    // Equal elements are the quick sort's worst case: n * n / 2 comparisons.
    max_array_size = 20000;
    EXPECT_EQ(expr("sizeof(sort_array(allocate(20000), 1))"), TOO_LONG);
    EXPECT_EQ(expr("sort_array(({ 3, 1, 2 }), -1)"), "({ 3, 2, 1 })");
}

TEST_F(EfunTest, UniqueArrayGroupsManyKeysByEquality) {
    const efun_case_t cases[] = {
        {"unique_array(({ 0.0, -0.0, 1.0 }), (: $1 :))", "({ ({ 0, -0 }), ({ 1 }) })"},
        {"unique_array(explode(\"ab,c,ab\", \",\") + ({ \"ab\" }), (: $1 :))",
         "({ ({ \"ab\", \"ab\", \"ab\" }), ({ \"c\" }) })"},
        {"unique_array(({ 1, \"1\", 1, 2 }), (: $1 :), 2)", "({ ({ 1, 1 }), ({ \"1\" }) })"},
    };
    EXPECT_EXPRS(cases);
    EXPECT_EQ(body("mixed *a = allocate(1000); for (int i = 0; i < 1000; i++) a[i] = i % 300 + 1;"
                   "a = unique_array(a, (: $1 :)); return ({ sizeof(a), a[7], a[299] });"),
              "({ 300, ({ 8, 8, 8, 8 }), ({ 300, 300, 300 }) })");
}

TEST_F(EfunTest, DeepInventoryWalksAnyNestingInOrder) {
    // A chain of objects, each inside the one before, and a second object
    // in the first; the hidden one (no master lets it be seen) hides what
    // is inside it.
    constexpr int DEPTH = 60000;
    max_array_size = 65535;
    std::vector<object_t *> obs;
    for (int i = 0; i <= DEPTH + 1; i++) {
        object_t *o = get_empty_object(0);
        o->obname = strdup(("o" + std::to_string(i)).c_str());
        obs.push_back(o);
    }
    auto put_into = [](object_t *item, object_t *dest) {
        item->next_inv = dest->contains;
        dest->contains = item;
        item->super = dest;
    };
    object_t *side = obs[DEPTH + 1];
    for (int i = 1; i <= DEPTH; i++) put_into(obs[size_t(i)], obs[size_t(i - 1)]);
    put_into(side, obs[1]);
    program_t *prog = compile("mixed f(object o, int n) { mixed *d = deep_inventory(o);"
                              " return ({ sizeof(d), d[0], d[1], d[n], d[<1] }); }");
    ASSERT_NE(prog, nullptr) << joined_messages();
    {
        test_object_t ob(prog, "test");
        auto call = [&](int n) {
            svalue_t top{T_OBJECT, 0, {0}};
            put_object(&top, obs[0], "test");
            svalue_t r;
            std::string err = run_function(ob.ob, slot_of(prog, "f"), {top, integer_sv(n)}, &r);
            if (!err.empty()) return "error " + err;
            std::string text = repr(&r);
            free_svalue(&r, "test");
            return text;
        };
        // The second object came into the first last: it comes first.
        const std::string side_name = "o" + std::to_string(DEPTH + 1);
        EXPECT_EQ(call(DEPTH - 1), "({ 60001, o1, " + side_name + ", o" + std::to_string(DEPTH - 1) + ", o" +
                                       std::to_string(DEPTH) + " })");
        obs[3]->flags |= O_HIDDEN;
        EXPECT_EQ(call(1), "({ 3, o1, " + side_name + ", " + side_name + ", o2 })");
    }
    for (object_t *o : obs) {
        o->flags |= O_DESTRUCTED;
        free_object(o, "test");
    }
}

// The wildcard rule as a plain recursion: "*" followed by more pattern
// needs some name left and takes as much as leaves some; "\" escapes.
bool matches_by_recursion(const char *pattern, const char *name) {
    switch (*pattern) {
    case '\0': return !*name;
    case '?': return *name && matches_by_recursion(pattern + 1, name + 1);
    case '*':
        if (!pattern[1]) return true;
        for (; *name; name++)
            if (matches_by_recursion(pattern + 1, name)) return true;
        return false;
    case '\\': return pattern[1] && *name == pattern[1] && matches_by_recursion(pattern + 2, name + 1);
    default: return *name == *pattern && matches_by_recursion(pattern + 1, name + 1);
    }
}

TEST(MatchString, AgreesWithTheRecursiveRuleAndTakesLinearTime) {
    std::mt19937 random(27);
    const char pattern_chars[] = "ab*?\\";
    const char name_chars[] = "ab*?\\";
    for (int round = 0; round < 20000; round++) {
        std::string pattern, name;
        for (size_t n = random() % 7; n > 0; n--) pattern += pattern_chars[random() % 5];
        for (size_t n = random() % 7; n > 0; n--) name += name_chars[random() % 5];
        ASSERT_EQ(match_string(pattern.c_str(), name.c_str()), matches_by_recursion(pattern.c_str(), name.c_str()))
            << "pattern \"" << pattern << "\" name \"" << name << "\"";
    }
    // Many stars against a long name that almost matches: the recursion
    // would try every way to place them.
    std::string stars;
    for (int i = 0; i < 40; i++) stars += "*a";
    EXPECT_FALSE(match_string((stars + "*b").c_str(), std::string(255, 'a').c_str()));
    EXPECT_TRUE(match_string((stars + "*b").c_str(), (std::string(254, 'a') + "b").c_str()));
}

}  // namespace
