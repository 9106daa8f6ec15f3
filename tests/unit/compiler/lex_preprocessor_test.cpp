// The preprocessor inside the lexer: directives, macros with parameters,
// token pasting, #undef of predefined values, #if expressions and the
// conditional stack, pragmas and the per-file macros.
#include "lex_fixture.h"

namespace {

using PreprocessorTest = LexTest;

TEST_F(PreprocessorTest, FileAndDirInANestedDirectory) {
    // Both values start at the mudlib root with a slash, and __DIR__ also ends in one, so a file
    // name can follow it directly. For a file in the root the two slashes fall together.
    EXPECT_EQ(dump("__FILE__ __DIR__", "std/room.c"), "S\"/std/room.c\" S\"/std/\"");
    EXPECT_EQ(dump("__FILE__ __DIR__", "d/a/b/x.c"), "S\"/d/a/b/x.c\" S\"/d/a/b/\"");
    EXPECT_EQ(dump("__DIR__", "top.c"), "S\"/\"");
}

TEST_F(PreprocessorTest, DirectiveMustStartTheLine) {
    // The '#' has to be the first character of the line, though blanks may follow it. A line
    // inside a comment is no directive, whatever it starts with. An unknown directive is reported,
    // and the next line is still lexed.
    const lex_case_t cases[] = {
        {" #define X 1\nX", "I:define I:X N1 I:X", "Illegal character (hex 23) '#';"},
        {"#  define X 1\nX", "N1", ""},
        {"#\tdefine X 2\nX", "N2", ""},
        {"a #define", "I:a I:define", "Illegal character (hex 23) '#';"},
        {"/*\n#define X 1\n*/X", "I:X", ""},
        {"#bogus\nx", "I:x", "Unrecognised # directive;"},
    };
    check_cases(cases);
}

TEST_F(PreprocessorTest, ObjectAndFunctionLikeMacros) {
    // Commas inside brackets or strings do not separate arguments, and parameter names inside a
    // string of the body stay as they are. An expansion is not joined to the text after it: N.5
    // gives 1, a stray '.' and 5, not the real 1.5. A wrong argument count drops the call and goes
    // on with x, while the rows with errors and no tokens give nothing further.
    const lex_case_t cases[] = {
        {"#define A 1 + 2\nA", "N1 + N2", ""},
        {"#define E\n[E]", "[ ]", ""},
        {"#define N 1\nN.5", "N1 N5", "Illegal character (hex 2e) '.';"},
        {"#define F(a, b) a * b\nF(1, 2)", "N1 * N2", ""},
        {"#define F(a,b) a+b\nF((1,2),\"x,y\")", "( N1 , N2 ) + S\"x,y\"", ""},
        {"#define F(a) \"a\" a\nF(1)", "S\"a\" N1", ""},
        {"#define F(a) \"a@b\" a\nF(1)", "S\"a@b\" N1", ""},
        {"#define F(a) a\nF(\n2\n)", "N2", ""},
        {"#define Z() 5\nZ()", "N5", ""},
        {"#define F(a) a\nF", "I:F", "Missing '(' in macro call;"},
        {"#define F(a) a\nF(1, 2) x", "I:x", "Wrong number of macro arguments;"},
        {"#define F(a) a\nF(#)", "", "'#' expected;"},
        {"#define F(a) a\nF(\"x\ny\")", "", "Newline in string;"},
        {"#define F(a) a\nF(1", "", "Unexpected end of file;"},
        {"#define F(a a) a", "", "Missing ',' in #define parameter list;"},
        {"#define 1X", "", "Illegal macro symbol;"},
        {"#define X+1", "", "Illegal macro symbol;"},
        {"#define X X\nX", "", "Too many macro expansions;"},
    };
    // Each row is a dump of its own. Macros end with their file, so the rows can define F again
    // and again without a warning.
    check_cases(cases);
}

TEST_F(PreprocessorTest, TwentyFourParametersAndNoMore) {
    std::string params, args, body;
    for (int i = 0; i < 24; i++) {
        std::string p = "p" + std::to_string(i);
        // The comma goes before each entry but the first, giving "p0,p1" and so on.
        params += (i ? "," : "") + p;
        args += (i ? "," : "") + std::to_string(i);
        body += " " + p;
    }
    std::string tokens;
    // The body names the parameters backwards, so the expected numbers run from 23 down to 0. A
    // mix-up between parameters, or of p1 with p10, would show in the order.
    for (int i = 23; i >= 0; i--) tokens += (i != 23 ? " N" : "N") + std::to_string(i);
    std::string reversed;
    for (int i = 23; i >= 0; i--) reversed += " p" + std::to_string(i);
    EXPECT_EQ(dump("#define F(" + params + ")" + reversed + "\nF(" + args + ")"), tokens);
    EXPECT_TRUE(lex_errors.empty());

    // p24 is the 25th parameter and is refused at the definition, without any call.
    dump("#define G(" + params + ",p24) 1\n");
    EXPECT_EQ(error_text(), "Too many macro arguments;");

    lex_errors.clear();
    // 25 arguments for a macro that takes one: the limit on arguments is reported, not the wrong
    // count.
    dump("#define F(a) a\nF(" + args + ",24)");
    EXPECT_EQ(error_text(), "Maximum macro argument count exceeded;");
}

TEST_F(PreprocessorTest, TokenPasting) {
    // Pasting works outside macro bodies too, and in chains. Blanks around "##" in a body are
    // dropped. An operand that is a macro is expanded first, so X##def gives abcdef, and the
    // joined name is looked up in turn, so A##B finds AB and gives 7.
    const lex_case_t cases[] = {
        {"#define CAT(a,b) a##b\nCAT(foo,bar)", "I:foobar", ""},
        {"#define CAT(a,b) a ## b\nCAT(foo, bar)", "I:foobar", ""},
        {"foo##bar##baz", "I:foobarbaz", ""},
        {"#define X abc\nX##def", "I:abcdef", ""},
        {"#define AB 7\nA##B", "N7", ""},
        {"foo#bar", "", "Single '#' in identifier -- use '##' for token pasting;"},
    };
    check_cases(cases);
    lex_errors.clear();
    // Each body of 600 characters is accepted on its own; only the joined name of 1200 is over the
    // limit.
    dump("#define A " + std::string(600, 'a') + "\n#define B " + std::string(600, 'b') + "\nA##B");
    EXPECT_EQ(error_text(), "Pasted token is too long;");
}

TEST_F(PreprocessorTest, RedefinitionAndUndef) {
    // Repeating a definition with the same text is silent. A different text warns, and the new one
    // takes effect.
    EXPECT_EQ(dump("#define A 1\n#define A 1\nA"), "N1");
    EXPECT_TRUE(lex_warnings.empty());
    EXPECT_EQ(dump("#define A 1\n#define A 2\nA"), "N2");
    // The list is not cleared between the two dumps, so a count of one also confirms that the
    // first gave no warning.
    ASSERT_EQ(lex_warnings.size(), 1u);
    EXPECT_EQ(lex_warnings[0].message, "redefinition of #define A\n");
    EXPECT_EQ(dump("#define A 1\n#undef A\nA\n#define A 3\nA\n#undef NOT_THERE"), "I:A N3");
    EXPECT_TRUE(lex_errors.empty());
    // The macro is defined in one file and looked for in the next, where A is a plain identifier
    // again.
    EXPECT_EQ(dump("#define A 1\n"), "");
    EXPECT_EQ(dump("A"), "I:A");
}

TEST_F(PreprocessorTest, PredefinedValuesCannotBeUndefinedOrRedefined) {
    // Unlike a macro defined in a file, this one lasts from dump to dump, so the rows share it and
    // free_defines() has to remove it at the end.
    add_predefine("__TEST_PREDEF__", -1, "42");
    const lex_case_t cases[] = {
        {"#undef __TEST_PREDEF__\n__TEST_PREDEF__", "N42", "Illegal to #undef a predefined value.;"},
        {"#define __TEST_PREDEF__ 1\n__TEST_PREDEF__", "N42", "Illegal to redefine predefined value.;"},
        {"__TEST_PREDEF__", "N42", ""},
    };
    check_cases(cases);
    free_defines();
}

TEST_F(PreprocessorTest, PredefinedMacros) {
    add_predefines();
    // The expected tokens fix values such as 40 and "Linux", so a change of those settings or of
    // the platform must be followed here.
    EXPECT_EQ(dump("#ifdef ORVEX\nyes\n#endif\n__SAVE_EXTENSION__ __CFG_MAX_LOCAL_VARIABLES__ __ARCH__ DOING_IMPROVED"),
              "I:yes S\".o\" N40 S\"Linux\" S\"1.0\"");
    std::string version = dump("__VERSION__");
    // rfind() with position 0 can match only at the very start, so this checks the prefix and
    // leaves the version number open.
    EXPECT_EQ(version.rfind("S\"Orvex ", 0), 0u) << version;
    EXPECT_EQ(dump("#if defined(HAS_ED) && defined(__PACKAGE_MATH__) && __HEART_BEAT_CHUNK__ == 64\nok\n#endif"),
              "I:ok");
    free_defines();
}

TEST_F(PreprocessorTest, DefaultPragmasMacroNamesTheConfiguredSet) {
    const struct {
        int bits;
        const char *text;
    } cases[] = {
        {BUILTIN_DEFAULT_PRAGMAS, "PRAGMA_WARNINGS + PRAGMA_STRICT_TYPES + PRAGMA_SAVE_BINARY"},
        {PRAGMA_WARNINGS, "PRAGMA_WARNINGS"},
        {PRAGMA_ERROR_CONTEXT | PRAGMA_SAVE_TYPES, "PRAGMA_SAVE_TYPES + PRAGMA_SHOW_ERROR_CONTEXT"},
        {0, "0"},
    };
    int saved = default_pragmas;
    for (const auto &c : cases) {
        // Must be set before add_predefines(), which builds the text of the macro from it.
        // free_defines() ends each round so that the next one starts with a new text.
        default_pragmas = c.bits;
        add_predefines();
        defn_t *d = lookup_define("__DEFAULT_PRAGMAS__");
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->body, c.text) << c.bits;
        begin("p.c", "");
        EXPECT_EQ(pragmas, c.bits) << "a file starts with the configured set";
        finish();
        free_defines();
    }
    default_pragmas = saved;
}

TEST_F(PreprocessorTest, ConditionValues) {
    // Arithmetic is that of a 32-bit int that wraps: 2147483647 + 1 is negative, and the smallest
    // int divided by -1 gives itself, with remainder 0. Shift counts are taken modulo 32, so 1 <<
    // 33 is 1 << 1, or 2. Minus groups from the left: 10 - 4 - 3 is 3, where the other way would
    // give 9. && binds tighter than ||, so 1 || 0 && 0 is true.
    const struct {
        const char *condition;
        bool value;
    } cases[] = {
        {"1", true},
        {"0", false},
        {"2 + 3 * 4 == 14", true},
        {"10 - 4 - 3 == 3", true},
        {"(2 + 3) * 4 == 20", true},
        {"0x10 == 16 && 010 == 8", true},
        {"-1 < 0 && ~0 == -1 && !5 == 0 && +3 == 3", true},
        {"(-2147483647 - 1) / -1 == (-2147483647 - 1)", true},
        {"(-2147483647 - 1) % -1 == 0", true},
        {"2147483647 + 1 < 0", true},
        {"1 << 33 == 2", true},
        {"-8 >> 1 == -4", true},
        {"7 % 3 == 1 && 7 / 2 == 3", true},
        {"1 ? 2 : 0", true},
        {"0 ? 1 : 0 ? 1 : 0", false},
        {"1 || 0 && 0", true},
        {"(1 | 2) == 3 && (6 & 3) == 2 && (6 ^ 3) == 5", true},
        {"3 >= 3 && 3 <= 3 && 4 > 3 && 3 != 4", true},
        {"UNKNOWN_NAME == 0", true},
        {"defined(TWO) && TWO == 2 && !defined(NOPE)", true},
        {"SUM(1, 2) == 3", true},
    };
    for (const auto &c : cases) {
        // Each outcome prints a word of its own, so a false condition can be told from a directive
        // that gave nothing at all.
        std::string src = std::string("#define TWO 2\n#define SUM(a,b) ((a)+(b))\n#if ") + c.condition +
                          "\nyes\n#else\nno\n#endif";
        lex_errors.clear();
        EXPECT_EQ(dump(src), c.value ? "I:yes" : "I:no") << c.condition;
        EXPECT_TRUE(lex_errors.empty()) << c.condition << ": " << error_text();
    }
}

TEST_F(PreprocessorTest, ConditionErrors) {
    // Text left after a complete expression counts as too complex, as in "1 2". "08" gets the same
    // message, 8 not being an octal digit.
    const struct {
        const char *condition;
        const char *error;
    } cases[] = {
        {"08", "Condition too complex in #if;"},
        {"1 2", "Condition too complex in #if;"},
        {"defined FOO", "Missing ( in defined;"},
        {"defined(FOO", "Missing ) in defined;"},
        {"5 / 0", "division by 0 in #if;"},
        {"5 % 0", "modulo by 0 in #if;"},
        {"1 +", "missing expression in #if;"},
        {"", "missing expression in #if;"},
        {"1 = 1", "illegal operator use in #if;"},
        {"1 ! 1", "illegal operator use in #if;"},
        {"* 1", "illegal unary operator in #if;"},
        {"\"a\"", "illegal character in #if;"},
        {"(1", "bracket not paired in #if;"},
        {"1 ? 2", "'?' without ':' in #if;"},
    };
    for (const auto &c : cases) {
        lex_errors.clear();
        dump(std::string("#if ") + c.condition + "\n#endif\n");
        std::string got = error_text();
        // Only the start is compared, because the #endif after a failed #if can add an error of
        // its own.
        EXPECT_EQ(got.substr(0, strlen(c.error)), c.error) << c.condition;
    }
}

TEST_F(PreprocessorTest, ConditionalNesting) {
    // Nested conditionals are counted while skipping, so the inner #else does not end the outer
    // group. Once a branch was taken, later ones are passed over even if true. Skipped text is not
    // split into tokens, so an open string there is no error. A malformed #if opens no level: the
    // text after it is lexed, and its #endif is then unexpected.
    const lex_case_t cases[] = {
        {"#if 0\n#if 1\na\n#else\nb\n#endif\nc\n#else\nd\n#endif", "I:d", ""},
        {"#if 1\na\n#elif 1\nb\n#else\nc\n#endif", "I:a", ""},
        {"#if 0\na\n#elif 0\nb\n#elif 1\nc\n#else\nd\n#endif", "I:c", ""},
        {"#if 0\na\n#elif 0\nb\n#else\nd\n#endif", "I:d", ""},
        {"#define A\n#ifdef A\na\n#endif\n#ifndef A\nb\n#endif\n#ifdef B\nc\n#else\nd\n#endif", "I:a I:d", ""},
        {"#if 0\n\"unterminated\n@@@\n#endif\nx", "I:x", ""},
        {"#else\nx", "", "Unexpected #else;"},
        {"#elif 1\nx", "", "Unexpected #elif;"},
        {"#endif\nx", "", "Unexpected #endif;"},
        {"#if 1\nx", "I:x", "Missing #endif;"},
        {"#if 0\nx\n", "", "Unexpected end of file while skipping;"},
        {"#ifdef\nx", "", "Illegal # command;"},
        {"#if 1 2\nx\n#endif", "I:x", "Condition too complex in #if;Unexpected #endif;"},
        {"#if 0\n#elif 1 2\nx\n#endif", "I:x", "Condition too complex in #elif;Unexpected #endif;"},
    };
    check_cases(cases);
}

TEST_F(PreprocessorTest, DirectiveLines) {
    // A comment that runs over a line end keeps the directive going, so "+ 2" still belongs to A,
    // as does text after a backslash at the line end. Inside a string "//" starts no comment.
    const lex_case_t cases[] = {
        {"#define A 1 /* two\nlines */ + 2\nA", "N1 + N2", ""},
        {"#define A 1 // comment\nA", "N1", ""},
        {"#define S \"a // b\"\nS", "S\"a // b\"", ""},
        {"#define A 1 \\\n + 3\nA", "N1 + N3", ""},
    };
    check_cases(cases);
    // The directive is 1110 characters long here and 1022 in the second dump. Two different checks
    // answer, told apart only by the full stop in the first message.
    dump("#define A " + std::string(1100, '1'));
    EXPECT_EQ(error_text(), "Line too long.;");
    lex_errors.clear();
    dump("#define A " + std::string(1012, '1'));
    EXPECT_EQ(error_text(), "Line too long;");
}

TEST_F(PreprocessorTest, ErrorsOfADirectiveCarryItsLine) {
    dump("a\n#define F(a) a\n#bogus\nF");
    ASSERT_EQ(lex_errors.size(), 2u);
    EXPECT_EQ(lex_errors[0].line, 3);
    EXPECT_EQ(lex_errors[1].line, 4);
}

TEST_F(PreprocessorTest, PragmasEndWithTheirFile) {
    begin("a.c", "#pragma no_warnings\n#pragma bogus\n#pragma save_types\n#pragma no_strict_types\n");
    EXPECT_EQ(yylex(), LEX_EOF);
    EXPECT_EQ(pragmas, PRAGMA_SAVE_BINARY | PRAGMA_SAVE_TYPES);
    finish();
    EXPECT_TRUE(lex_warnings.empty());

    // Nothing carries over from a.c: the full default set is back, and so is the warning. With
    // only one warning in the list, the one for bogus, optimize must be a known name; it adds no
    // bit to the set expected here.
    begin("b.c", "#pragma bogus\n#pragma show_error_context\n#pragma optimize\n");
    EXPECT_EQ(yylex(), LEX_EOF);
    EXPECT_EQ(pragmas, BUILTIN_DEFAULT_PRAGMAS | PRAGMA_ERROR_CONTEXT);
    finish();
    ASSERT_EQ(lex_warnings.size(), 1u);
    EXPECT_EQ(lex_warnings[0].message, "Unknown #pragma, ignored.");
}

TEST_F(PreprocessorTest, EchoWritesTheDebugLog) {
    testing::internal::CaptureStderr();
    dump("#echo hello there\n");
    // Searches for the text anywhere in the output, so a prefix put before it by the log would not
    // matter.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("hello there\n"), std::string::npos);
}

}  // namespace

namespace {

// Puts one -D text in front of lpc_predefs (newest first, as the command
// line pass does) and returns the entry for clean-up.
lpc_predef_t *push_predef(lpc_predef_t *entry, char *text) {
    // Only pointers are linked in. Entry and text stay with the caller and must live until the
    // list has been read and lpc_predefs reset.
    entry->flag = text;
    entry->next = lpc_predefs;
    lpc_predefs = entry;
    return entry;
}

TEST_F(PreprocessorTest, PortMudNameAndCommandLineDefines) {
    char name[] = "Test Mud";
    char *saved_name = config_str[MUD_NAME_IDX];
    int saved_port = external_port[0].port;
    config_str[MUD_NAME_IDX] = name;
    external_port[0].port = 4321;
    char d1[] = "FLAG", d2[] = "VALUE=1+2", d3[] = "VALUE=7";
    lpc_predef_t e1, e2, e3;
    // Each push goes to the front, so the list reads VALUE=7, VALUE=1+2, FLAG. The expected N7
    // means that the newest definition of a name wins. FLAG has no '=' and still counts as
    // defined.
    push_predef(&e1, d1);
    push_predef(&e2, d2);
    push_predef(&e3, d3);
    add_predefines();
    // The entries are local variables, so the global list must let go of them before the test
    // returns.
    lpc_predefs = nullptr;
    // Put back before the dump on purpose: the macros keep the port and name they were given by
    // add_predefines(), so 4321 and "Test Mud" still appear.
    config_str[MUD_NAME_IDX] = saved_name;
    external_port[0].port = saved_port;
    EXPECT_EQ(dump("__PORT__ MUD_NAME VALUE\n#ifdef FLAG\nflag\n#endif"), "N4321 S\"Test Mud\" N7 I:flag");
    free_defines();
}

TEST_F(PreprocessorTest, BadCommandLineDefinesStopTheDriver) {
    // An empty name gets the same message as one of 257 characters. The third row has a short name
    // and a value of 4096 characters, which has a limit of its own.
    const struct {
        std::string text;
        const char *message;
    } cases[] = {
        {"=1", "NSIZE exceeded"},
        {std::string(257, 'n'), "NSIZE exceeded"},
        {"N=" + std::string(4096, 'v'), "MLEN exceeded"},
    };
    for (const auto &c : cases) {
        // Makes a writable copy, ended by a zero, because the entry takes a plain char pointer and
        // the row is const.
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        // The statement runs in a child process, so the list and macros it changes vanish with
        // that process and need no clean-up here. The message is a pattern searched for in the
        // child's error output.
        EXPECT_EXIT(
            {
                lpc_predef_t e;
                push_predef(&e, text.data());
                add_predefines();
            },
            testing::ExitedWithCode(255), c.message);
    }
}

// Needs no fixture, as the lists are refused without any file being looked up. The dots in the
// patterns match any character.
TEST(IncludeList, RefusedListsStopTheDriver) {
    EXPECT_EXIT(set_inc_list(""), testing::ExitedWithCode(255), "The config string 'include dirs' must bet set.\n");
    EXPECT_EXIT(set_inc_list("/include:/a/../b"), testing::ExitedWithCode(255),
                "'include dirs' must give paths without any '..'\n");
}

TEST_F(PreprocessorTest, MainFileNameStaysTheOuterFile) {
    write_file("in.h", "x");
    begin("room.c", "#include \"in.h\"\ny");
    // Lexing stops inside in.h, the one moment when the two names differ: current_file follows the
    // include, while main_file_name() stays with the file given to begin().
    EXPECT_EQ(next_tokens(1), "I:x");
    EXPECT_STREQ(current_file, "in.h");
    EXPECT_STREQ(main_file_name(), "room.c");
    finish();
}

}  // namespace
