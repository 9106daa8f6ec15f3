// pluralize and terminal_colour.
#include "efun_run_fixture.h"

namespace {

// A leading "a ", "an " or "An " is removed, but "AN " is kept as part of the text. Only the last
// word before " of " changes, so "pair of boots" gives "pairs of boots".
TEST_F(EfunTest, Pluralize) {
    // Irregular words match in either case and keep just their first letter as written: "MOUSE"
    // becomes "Mice". Endings have exceptions, as "thief" and "chief" show. "a " loses its article
    // and leaves an empty word, to which the s is still added, while an empty argument gives 0.
    const efun_case_t cases[] = {
        {"pluralize(\"\")", "0"},
        {"pluralize(\"sword\")", "\"swords\""},
        {"pluralize(\"a torch\")", "\"torches\""},
        {"pluralize(\"pair of boots\")", "\"pairs of boots\""},
        {"pluralize(\"Child\")", "\"Children\""},
        {"pluralize(\"MOUSE\")", "\"Mice\""},
        {"pluralize(\"a knife\")", "\"knives\""},
        {"pluralize(\"an apple of Eden\")", "\"apples of Eden\""},
        {"pluralize(\"staff\")", "\"staves\""},
        {"pluralize(\"cactus\")", "\"cacti\""},
        {"pluralize(\"crisis\")", "\"crises\""},
        {"pluralize(\"gas\")", "\"gasses\""},
        {"pluralize(\"quiz\")", "\"quizzes\""},
        {"pluralize(\"fireman\")", "\"firemen\""},
        {"pluralize(\"datum\")", "\"data\""},
        {"pluralize(\"boy\")", "\"boys\""},
        {"pluralize(\"fly\")", "\"flies\""},
        {"pluralize(\"sheep\")", "\"sheep\""},
        {"pluralize(\"a big foot\")", "\"big feet\""},
        {"pluralize(\"tooth\")", "\"teeth\""},
        {"pluralize(\"thief\")", "\"thieves\""},
        {"pluralize(\"chief\")", "\"chiefs\""},
        {"pluralize(\"wolf\")", "\"wolves\""},
        {"pluralize(\"box\")", "\"boxes\""},
        {"pluralize(\"buzz\")", "\"buzzes\""},
        {"pluralize(\"dish\")", "\"dishes\""},
        {"pluralize(\"was\")", "\"were\""},
        {"pluralize(\"An elf\")", "\"elves\""},
        {"pluralize(\"AN elf\")", "\"AN elves\""},
        {"pluralize(\"x\")", "\"xes\""},
        {"pluralize(\"a \")", "\"s\""},
    };
    EXPECT_EXPRS(cases);
}

TEST_F(EfunTest, TerminalColourSubstitutes) {
    // RED has a string to put in its place; N maps to a number, so its name stays in the text.
    const char *tokens = "mapping t = ([ \"RED\": \"<r>\", \"N\": 5 ]); ";
    // The %^ marks vanish even around a name the mapping lacks, such as RESET. Text without marks
    // is left alone when there is no width, but with a width of 10 a bare "RED" is looked up too.
    const efun_case_t cases[] = {
        {"terminal_colour(\"%^RED%^hi%^RESET%^\", t)", "\"<r>hiRESET\""},
        {"terminal_colour(\"RED\", t)", "\"RED\""},
        {"terminal_colour(\"RED\", t, 10)", "\"<r>\""},
        {"terminal_colour(\"%^N%^x\", t)", "\"Nx\""},
        {"terminal_colour(\"%^%^a%^%^\", t)", "\"a\""},
        {"terminal_colour(\"plain\", t)", "\"plain\""},
    };
    // The expressions use the variable t, so each is run as a function body that declares it
    // first.
    for (const efun_case_t &c : cases)
        EXPECT_EQ(body(std::string(tokens) + "return " + c.expr + ";"), c.result) << c.expr;
}

TEST_F(EfunTest, TerminalColourWraps) {
    // The third argument is the width and the fourth the indent of later lines. Substituted text
    // takes no columns: "<c>aa" fits a width of 4 as two. A line holding nothing but a code gets
    // no indent; with a d after it, the indent goes before the code. Indent 5 at width 3 shrinks
    // to one column, so " de" still fits.
    const efun_case_t cases[] = {
        {"terminal_colour(\"aaa bbb ccc\", ([ ]), 7)", "\"aaa bbb\\nccc\""},
        {"terminal_colour(\"aaa bbb ccc\", ([ ]), 7, 2)", "\"aaa bbb\\n  ccc\""},
        {"terminal_colour(\"abcdefghij\", ([ ]), 4)", "\"abcd\\nefgh\\nij\""},
        {"terminal_colour(\"aaa bbbb\", ([ ]), 7)", "\"aaa\\nbbbb\""},
        {"terminal_colour(\"ab\\ncd\\n\", ([ ]), 10, 2)", "\"ab\\n  cd\\n\""},
        {"terminal_colour(\"ab\\n%^C%^\", ([ \"C\": \"<c>\" ]), 10, 2)", "\"ab\\n<c>\""},
        {"terminal_colour(\"ab\\n%^C%^d\", ([ \"C\": \"<c>\" ]), 10, 2)", "\"ab\\n  <c>d\""},
        {"terminal_colour(\"%^C%^aa %^C%^bb\", ([ \"C\": \"<c>\" ]), 4)", "\"<c>aa\\n<c>bb\""},
        {"terminal_colour(\"abc\", ([ ]), -3)", "\"ab\\nc\""},
        {"terminal_colour(\"abcde\", ([ ]), 3, 5)", "\"abc\\n de\""},
    };
    EXPECT_EXPRS(cases);
}

TEST_F(EfunTest, TerminalColourChecksWidthAndIndent) {
    // The bad value travels in a mixed variable, so its type is checked when the call runs. rfind
    // with position 0 tests for a prefix, leaving the rest of the message open.
    EXPECT_EQ(body("mixed a = \"s\"; return terminal_colour(\"x\", ([ ]), 3, a);")
                  .rfind("error *Bad argument 4 to terminal_colour()\nExpected: int", 0),
              0u);
    EXPECT_EQ(body("mixed a = \"s\"; return terminal_colour(\"x\", ([ ]), a, 3);")
                  .rfind("error *Bad argument 3 to terminal_colour()\nExpected: int", 0),
              0u);
}

TEST_F(EfunTest, TerminalColourStopsAtTheMaximumLength) {
    // Three substitutions of 10 characters would make 30, so the cut falls inside the third.
    max_string_length = 25;
    EXPECT_EQ(body("mapping t = ([ \"X\": \"0123456789\" ]); string s = terminal_colour(\"%^X%^%^X%^%^X%^\", t);"
                   " return strlen(s);"),
              "25")
        << "cut at the maximum";
}

}  // namespace
