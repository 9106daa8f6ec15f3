// The string efuns: case changes, strcmp, strsrch, explode and implode.
#include "efun_run_fixture.h"

namespace {

// Only letters change: digits and spaces pass through, and capitalize leaves "1a" alone because
// its first character has no upper case.
TEST_F(EfunTest, CaseChanges) {
    // In the last case the byte 0xe9 is kept while the letter after it is raised. Joining the two
    // with + keeps the a, itself a hex digit, out of the escape.
    const efun_case_t cases[] = {
        {"capitalize(\"hello\")", "\"Hello\""},
        {"capitalize(\"1a\")", "\"1a\""},
        {"capitalize(\"Hello\")", "\"Hello\""},
        {"capitalize(\"\")", "\"\""},
        {"lower_case(\"MiXeD 42 Z\")", "\"mixed 42 z\""},
        {"lower_case(\"plain\")", "\"plain\""},
        {"upper_case(\"MiXeD 42 z\")", "\"MIXED 42 Z\""},
        {"upper_case(\"\\xe9\" + \"a\")", "\"\\xe9A\""},
    };
    EXPECT_EXPRS(cases);
}

// Each result is returned together with its source, so a change made in place would show up in a.
// One source is a plain literal, the other is joined with +.
TEST_F(EfunTest, CaseChangeLeavesTheOriginalStringAlone) {
    EXPECT_EQ(body("string a = \"abc\"; string b = upper_case(a); return a + b;"), "\"abcABC\"");
    EXPECT_EQ(body("string a = \"ab\" + \"c\"; string b = capitalize(a); return ({ a, b });"),
              "({ \"abc\", \"Abc\" })");
}

TEST_F(EfunTest, Strcmp) {
    // For unequal strings only the sign is compared, so the size of the number is left open.
    const efun_case_t cases[] = {
        {"strcmp(\"abc\", \"abc\")", "0"},
        {"strcmp(\"abc\", \"abd\") < 0", "1"},
        {"strcmp(\"b\", \"abc\") > 0", "1"},
        {"strcmp(\"\", \"a\") < 0", "1"},
    };
    EXPECT_EXPRS(cases);
}

TEST_F(EfunTest, Strsrch) {
    // A third argument of 1 or -1 makes the search report the last match: "bc" in "abcabc" is then
    // at 4 instead of 1. Matches may overlap, so the last "aa" in "aaa" starts at 1. An empty
    // string or 0 as the pattern finds nothing.
    const efun_case_t cases[] = {
        {"strsrch(\"abcabc\", \"bc\")", "1"},
        {"strsrch(\"abcabc\", \"bc\", 1)", "4"},
        {"strsrch(\"abc\", 'c')", "2"},
        {"strsrch(\"abcabc\", 'a', -1)", "3"},
        {"strsrch(\"abc\", \"\")", "-1"},
        {"strsrch(\"abc\", 0)", "-1"},
        {"strsrch(\"abc\", \"abcd\")", "-1"},
        {"strsrch(\"abc\", \"abc\", 1)", "0"},
        {"strsrch(\"abc\", \"x\")", "-1"},
        {"strsrch(\"aaa\", \"aa\", 1)", "1"},
    };
    EXPECT_EXPRS(cases);
}

TEST_F(EfunTest, Explode) {
    // One separator at the start and one at the end add no empty element, but two in a row inside
    // the text do: "a,,b" gives three parts. An empty separator splits into single characters.
    const efun_case_t cases[] = {
        {"explode(\"a,,b\", \",\")", "({ \"a\", \"\", \"b\" })"},
        {"explode(\"a,b,\", \",\")", "({ \"a\", \"b\" })"},
        {"explode(\",a\", \",\")", "({ \"a\" })"},
        {"explode(\",\", \",\")", "({ })"},
        {"explode(\"\", \",\")", "({ })"},
        {"explode(\"abc\", \"\")", "({ \"a\", \"b\", \"c\" })"},
        {"explode(\"a--b--\", \"--\")", "({ \"a\", \"b\" })"},
    };
    EXPECT_EXPRS(cases);
}

TEST_F(EfunTest, Implode) {
    // Elements that are not strings are skipped along with their separator, so "a", 1, "b" joins
    // with a single ", ".
    const efun_case_t cases[] = {
        {"implode(({ \"a\", 1, \"b\" }), \", \")", "\"a, b\""},
        {"implode(({ 1, 2 }), \",\")", "\"\""},
        {"implode(({ }), \",\")", "\"\""},
        {"implode(explode(\"x y z\", \" \"), \"\")", "\"xyz\""},
        {"implode(({ \"a\" }), \",\", 1)", "error *Third argument to implode() is illegal with implode(array, string)\n"},
    };
    EXPECT_EXPRS(cases);
}

TEST_F(EfunTest, ImplodeFoldsWithAFunction) {
    // Without a third argument the first element starts the fold: 1 + 2, then 3 + 3 gives 6;
    // starting from 10 the same function gives 16. An empty array returns the start value, or 0
    // when there is none.
    const efun_case_t cases[] = {
        {"implode(({ 1, 2, 3 }), (: $1 + $2 :))", "6"},
        {"implode(({ 1, 2, 3 }), (: $1 + $2 :), 10)", "16"},
        {"implode(({ \"a\", \"b\", \"c\" }), (: $1 + \",\" + $2 :))", "\"a,b,c\""},
        {"implode(({ 1, 2, 3 }), (: $1 * 10 + $2 :), 0)", "123"},
        {"implode(({ }), (: $1 + $2 :))", "0"},
        {"implode(({ }), (: $1 + $2 :), 5)", "5"},
        {"implode(({ 7 }), (: $1 + $2 :))", "7"},
        {"implode(({ ({ 1 }) }), (: $1 + $2 :), ({ 0 }))", "({ 0, 1 })"},
    };
    EXPECT_EXPRS(cases);
    // The start value is an array, so the accumulator holds a counted value when error() leaves
    // the very first call.
    EXPECT_EQ(expr("implode(({ 1, 2 }), (: error(\"stop\") :), ({ 5 }))"), "error *stop\n")
        << "an error in the function releases the accumulator";
}

}  // namespace
