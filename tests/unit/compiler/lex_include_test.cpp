// #include: resolution beside the current file and in the include list,
// normalised paths held inside the mudlib, the master's permission, the
// depth limit, the global include file and the line accounting of includes.
#include "lex_fixture.h"

namespace {

using IncludeTest = LexTest;

TEST_F(IncludeTest, IncludesAreFoundBesideTheFileAndInTheList) {
    // Neither directory is the one of the including file, so a header found there can only have
    // come through this list.
    set_inc_list("/include:/sys");
    write_file("std/local.h", "local");
    write_file("std/sub/deep.h", "deep");
    write_file("include/global.h", "global");
    write_file("sys/sys.h", "#include \"../std/local.h\"\nsys");
    // Relative to std/room.c, "local.h" is std/local.h, and <sub/deep.h> shows that angle brackets
    // look beside the file too. global.h is not in std and comes from the list, a leading slash
    // starts at the mudlib root, and "./sub/../local.h" reduces to std/local.h.
    EXPECT_EQ(dump("#include \"local.h\"\n#include <sub/deep.h>\n#include <global.h>\n#include \"/std/local.h\"\n"
                   "#include \"./sub/../local.h\"\n",
                   "std/room.c"),
              "I:local I:deep I:global I:local I:local");
    EXPECT_TRUE(lex_errors.empty()) << error_text();
    // Names are reported in normalised form without a leading slash, once per inclusion, hence
    // std/local.h three times.
    EXPECT_EQ(lex_include_names,
              (std::vector<std::string>{"std/local.h", "std/sub/deep.h", "include/global.h", "std/local.h",
                                        "std/local.h"}));
    // A name with ".." is looked up beside the file only.
    dump("#include <../sys/sys.h>\n", "std/room.c");
    EXPECT_EQ(error_text(), "");
    lex_errors.clear();
    // Beside the file this reduces to std/sys.h, which does not exist. The list could offer
    // sys/sys.h but is not tried, and the message keeps the name as written.
    dump("#include <x/../sys.h>\n", "std/room.c");
    EXPECT_EQ(error_text(), "Cannot #include x/../sys.h;");
}

TEST_F(IncludeTest, PathsAreClampedAtTheMudlibRoot) {
    // root/etc/x lies outside the mudlib root/lib; the naive path from the
    // mudlib would reach it.
    ASSERT_EQ(mkdir((root + "/etc").c_str(), 0700), 0);
    std::ofstream(root + "/etc/x") << "#define LEAK 1\n";
    // Directory "a" does not exist, so the system cannot resolve this spelling. Only reducing the
    // ".." as text could lead to root/etc/x.
    ASSERT_EQ(access("a/../../etc/x", F_OK), -1);
    EXPECT_EQ(dump("#include \"a/../../../etc/x\"\nLEAK"), "I:LEAK");
    EXPECT_EQ(error_text(), "Cannot #include a/../../../etc/x;");
    // The lookup failed, so the master was not asked.
    EXPECT_TRUE(lex_valid_include_paths.empty());
    // Clamped, the same name reaches the mudlib's own etc/x.
    lex_errors.clear();
    write_file("etc/x", "inside");
    EXPECT_EQ(dump("#include \"a/../../../etc/x\"\n"), "I:inside");
    EXPECT_EQ(lex_valid_include_paths, (std::vector<std::string>{"/etc/x"}));
}

TEST_F(IncludeTest, TheMasterSeesTheNormalisedPathAndMayRefuse) {
    write_file("secret.h", "#define SECRET 1\n");
    write_file("sub/ok.h", "ok");
    lex_refused_include = "/secret.h";
    // The refused file is not read, so SECRET stays a plain identifier, and lexing goes on with
    // the next line.
    EXPECT_EQ(dump("#include \"sub/./../secret.h\"\nSECRET\n#include \"./sub//ok.h\"\n"), "I:SECRET I:ok");
    EXPECT_EQ(error_text(), "Permission to compile denied by master.\n;");
    EXPECT_EQ(lex_errors[0].line, 1);
    EXPECT_EQ(lex_valid_include_paths, (std::vector<std::string>{"/secret.h", "/sub/ok.h"}));
    // Only the granted include is reported by name and gets a file id.
    EXPECT_EQ(lex_include_names, (std::vector<std::string>{"sub/ok.h"}));
}

TEST_F(IncludeTest, IncludeNameForms) {
    write_file("a.h", "a");
    // A macro may supply the name, also through a second macro, but one with parameters may not.
    // The closing mark must match the opening one. After most of these errors x is still lexed;
    // the macro that expands to itself ends the run instead.
    const lex_case_t cases[] = {
        {"#define H \"a.h\"\n#include H\n", "I:a", ""},
        {"#define H2 \"a.h\"\n#define H H2\n#include H\n", "I:a", ""},
        {"#include a.h\nx", "I:x", "Missing leading \" or < in #include;"},
        {"#define F(x) \"a.h\"\n#include F\nx", "I:x", "Missing leading \" or < in #include;"},
        {"#include \"a.h\nx", "I:x", "Missing trailing \" or > in #include;"},
        {"#include <a.h\"\nx", "I:x", "Missing trailing \" or > in #include;"},
        {"#include \"nothere.h\"\nx", "I:x", "Cannot #include nothere.h;"},
        {"#define X X\n#include X\nx", "", "Too many macro expansions;"},
    };
    check_cases(cases);
    lex_errors.clear();
    // The directive is 941 characters long: 10 up to the opening quote, 930 of name and the
    // closing quote. The complaint is about the name, not about the line or a missing file.
    dump("#include \"" + std::string(930, 'n') + "\"\n");
    EXPECT_EQ(error_text(), "Include name too long.;");
}

// Writes inc1.h .. incN.h, each including the next; the last holds "end".
void write_chain(int n) {
    for (int i = 1; i <= n; i++) {
        std::string text = i < n ? "#include \"inc" + std::to_string(i + 1) + ".h\"\n" : "end\n";
        std::ofstream("inc" + std::to_string(i) + ".h") << text;
    }
}

TEST_F(IncludeTest, ThirtyOneNestedIncludesAndNoMore) {
    write_chain(31);
    EXPECT_EQ(dump("#include \"inc1.h\"\n"), "I:end");
    EXPECT_TRUE(lex_errors.empty()) << error_text();

    // Rewrites inc31.h, which held "end", so that it includes inc32.h. That 32nd level is refused,
    // and as the other files hold nothing but an include, no token is left.
    write_chain(32);
    EXPECT_EQ(dump("#include \"inc1.h\"\n"), "");
    EXPECT_EQ(error_text(), "Maximum include depth exceeded.;");
    EXPECT_EQ(lex_errors[0].file, "inc31.h");
}

TEST_F(IncludeTest, TheGlobalIncludeFileCountsInTheDepth) {
    write_file("glob.h", "#define G 5\nglob");
    // The configured text carries its own quotes, like the operand of an #include.
    char global[] = "\"glob.h\"";
    config_str[GLOBAL_INCLUDE_FILE] = global;
    // The global file is lexed ahead of the main text, and its macros hold there: G becomes 5.
    EXPECT_EQ(dump("G"), "I:glob N5");
    EXPECT_TRUE(lex_errors.empty()) << error_text();

    // glob.h takes one level itself, so a chain of 30 fills all 31. The chain of 31 below is one
    // too many, yet the main file is still lexed.
    write_chain(30);
    write_file("glob.h", "#include \"inc1.h\"\n");
    EXPECT_EQ(dump("main"), "I:end I:main");
    EXPECT_TRUE(lex_errors.empty()) << error_text();
    write_chain(31);
    EXPECT_EQ(dump("main"), "I:main");
    EXPECT_EQ(error_text(), "Maximum include depth exceeded.;");
}

TEST_F(IncludeTest, LinesAcrossIncludes) {
    // Five lines, the third blank and the last without a newline, so both cases enter the line
    // count.
    write_file("x.h", "x1\nx2\n\nx4\nx5");
    begin("main.c", "a\n#include \"x.h\"\nb `\nc");
    std::vector<std::pair<std::string, int>> seen;
    std::vector<int> absolute;
    while (yylex() != LEX_EOF) {
        seen.push_back({current_file, current_line});
        absolute.push_back(current_line + current_line_base);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                        {"main.c", 1}, {"x.h", 1}, {"x.h", 2}, {"x.h", 4}, {"x.h", 5}, {"main.c", 3}, {"main.c", 4}}));
    EXPECT_EQ(absolute, (std::vector<int>{1, 3, 4, 6, 7, 8, 9}));
    EXPECT_EQ(total_lines, 9);
    finish();
    ASSERT_EQ(lex_errors.size(), 1u);
    EXPECT_EQ(lex_errors[0].file, "main.c");
    EXPECT_EQ(lex_errors[0].line, 3);
    // The include splits main.c into two runs: 2 lines up to and including the directive, 5 of
    // x.h, then 2 more, 9 in all.
    ASSERT_EQ(lex_file_runs.size(), 3u);
    EXPECT_EQ(lex_file_runs[0].lines, 2);
    EXPECT_EQ(lex_file_runs[0].file_id, MAIN_FILE_ID);
    EXPECT_EQ(lex_file_runs[1].lines, 5);
    EXPECT_EQ(lex_file_runs[1].file_id, MAIN_FILE_ID + 1);
    EXPECT_EQ(lex_file_runs[2].lines, 2);
    EXPECT_EQ(lex_file_runs[2].file_id, MAIN_FILE_ID);
}

TEST_F(IncludeTest, ConditionalsDoNotOutliveTheirFile) {
    // The open #if is reported when its own file ends, so the outer text is lexed normally and
    // needs no #endif.
    write_file("open.h", "#if 1\ninside\n");
    EXPECT_EQ(dump("#include \"open.h\"\nafter\n"), "I:inside I:after");
    EXPECT_EQ(error_text(), "Unterminated #if;");
    lex_errors.clear();
    // Skipping likewise stops at the end of skip.h and does not run on into the outer file in
    // search of an #endif.
    write_file("skip.h", "#if 0\ninside\n");
    dump("#include \"skip.h\"\nafter\n");
    EXPECT_EQ(error_text(), "Unexpected end of file while skipping;");
}

TEST_F(IncludeTest, EndOfCompilationClosesOpenIncludes) {
    write_file("x.h", "x1 x2\n");
    begin("main.c", "#include \"x.h\"\nm");
    // Stops with x2 unread, so x.h is still open when finish() is called.
    EXPECT_EQ(next_tokens(1), "I:x1");
    EXPECT_STREQ(current_file, "x.h");
    finish();
    EXPECT_EQ(current_file, nullptr);
}

}  // namespace
