// Sources that drive the compiler deep or long: long operator chains and
// statement lists compile (and run) on a bounded native stack, suffix
// chains and #if nesting stop with an error, and counts the program format
// cannot hold are refused before they overrun a table.
#include "../interpreter/eval_fixture.h"
#include "compile_fixture.h"
#include "core/rc.h"

namespace {

// `n` copies of `piece`, one per line (source lines are limited in length).
std::string lines_of(const std::string &piece, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += piece + "\n";
    return s;
}

// Deep enough that one native frame per level would exhaust the stack.
constexpr int DEEP = 200000;

struct DepthTest : EvalTest, compile_helper_t {
    void SetUp() override {
        EvalTest::SetUp();
        set_up_compiler();
    }
    void TearDown() override {
        tear_down_compiler();
        EvalTest::TearDown();
    }

    // Result text of `f` with one argument, or the compile messages.
    std::string run_f(const std::string &source, svalue_t arg) {
        program_t *prog = compile(source);
        if (!prog) {
            free_svalue(&arg, "test");
            return "compile error " + joined_messages();
        }
        test_object_t ob(prog, "test");
        int d = find_defined_function(prog, findstring("f"));
        return run_text(ob.ob, prog->defined_functions[d].slot, {arg});
    }

    // The first message of a source that must fail, without its position.
    std::string first_error(const std::string &source) {
        std::vector<std::string> errs = errors_of(source);
        return errs.empty() ? "" : text_of(errs[0]);
    }
};

TEST_F(DepthTest, LongOperatorChainsRun) {
    // Left-associative chains nest once per operator; all of them fit into
    // a program and compute the right value.
    EXPECT_EQ(run_f("int f(int x) { return x\n" + lines_of("+ x", 15000) + "; }", integer_sv(2)), "30002");
    EXPECT_EQ(run_f("string f(string x) { return x\n" + lines_of("+ x", 9000) + "; }", str_sv("")), "\"\"");
    // As a statement only the operands are evaluated, for their effects.
    EXPECT_EQ(run_f("int f(int x) { x\n" + lines_of("+ x++", 10000) + "; return x; }", integer_sv(0)), "10000");
    EXPECT_EQ(run_f("int f(int x) { x\n" + lines_of("== x++", 10000) + "; return x; }", integer_sv(0)), "10000");
}

TEST_F(DepthTest, LongStatementAndCaseListsRun) {
    EXPECT_EQ(run_f("int f(int x) {\n" + lines_of("x++;", 20000) + "return x; }", integer_sv(1)), "20001");
    std::string cases;
    for (int i = 0; i < 3000; i++) cases += "case " + std::to_string(i) + ": return " + std::to_string(i * 2) + ";\n";
    EXPECT_EQ(run_f("int f(int x) { switch (x) {\n" + cases + "} return -1; }", integer_sv(2999)), "5998");
}

TEST_F(DepthTest, ChainsTooLongForAProgramFailCleanly) {
    // The code does not fit, but generating it must not exhaust the stack.
    // Eight links a line keep the line count within the program format.
    const int per_line = 8;
    std::string sum, incs, dropped;
    for (int i = 0; i < per_line; i++) {
        sum += " + x";
        incs += " x++;";
        dropped += " + x++";
    }
    const char *too_large = "Program too large\n";
    EXPECT_EQ(first_error("int f(int x) { return x\n" + lines_of(sum, DEEP / per_line) + "; }"), too_large);
    EXPECT_EQ(first_error("void f(int x) {\n" + lines_of(incs, DEEP / per_line) + "}"), too_large);
    EXPECT_EQ(first_error("void f(int x) { x\n" + lines_of(dropped, DEEP / per_line) + "; }"), too_large);
}

TEST_F(DepthTest, SuffixChainsCountAsNesting) {
    const char *links[] = {"[0]", "->f()", "[0..1]", "[<1]"};
    for (const char *link : links) {
        std::string src = "mixed f(mixed x) { return x\n" + lines_of(link, DEEP) + "; }";
        EXPECT_EQ(first_error(src), "parser stack overflow\n") << link;
    }
    // A short chain is fine.
    program_t *p = compile("mixed f(mixed *x) { return x[0][1][2][<1]; }");
    EXPECT_NE(p, nullptr) << joined_messages();
    if (p) free_prog(p, true);
}

TEST_F(DepthTest, NestedCaseStringsAreLimited) {
    std::string src = "int f(string s) { switch (s) { case " + lines_of("\"a\" + (", DEEP) + "\"a\"" +
                      lines_of(")", DEEP) + ": return 1; } return 0; }";
    EXPECT_EQ(first_error(src), "parser stack overflow\n");
}

TEST_F(DepthTest, PreprocessorConditionsAreLimited) {
    // Macros make an #if argument of any length.
    std::string open(1000, '('), close(1000, ')'), nots(1000, '!');
    std::string src = "#define P " + open + "\n#define Q " + close + "\n#define N " + nots + "\n" +
                      "#define P2 P P P P P P P P P P\n#define Q2 Q Q Q Q Q Q Q Q Q Q\n";
    EXPECT_EQ(first_error(src + "#if P2 1 Q2\n#endif\nint x;\n"), "expression nested too deeply in #if\n");
    EXPECT_EQ(first_error(src + "#if N N N N 1\n#endif\nint x;\n"), "expression nested too deeply in #if\n");
    program_t *p = compile("#if ((1 + 2) * -(3)) < !0 ? 1 : 0\nint x;\n#endif\n");
    EXPECT_NE(p, nullptr) << joined_messages();
    if (p) free_prog(p, true);
}

TEST_F(DepthTest, CountsTheFormatCannotHoldAreRefused) {
    std::string params;
    for (int i = 0; i < 60; i++) params += (i ? ", int a" : "int a") + std::to_string(i);
    EXPECT_EQ(first_error("int f(" + params + ") { return a0; }"), "Too many local variables\n");
    EXPECT_EQ(first_error("mixed f() { return function(" + params + ") { return 1; }; }"),
              "Too many local variables\n");

    std::string many_args;
    for (int i = 0; i < 300; i++) many_args += ",\nx";
    EXPECT_EQ(first_error("mixed f(mixed x) { return call_other(x, \"g\"" + many_args + "); }"),
              "Too many arguments for the program format\n");
    // An expanded array this far from the top of the stack cannot be named.
    EXPECT_EQ(first_error("mixed f(mixed x) { return ({ x..." + many_args + " }); }"),
              "Too many arguments for the program format\n");

    std::string members;
    for (int i = 0; i < 300; i++) members += "int m" + std::to_string(i) + ";\n";
    EXPECT_EQ(first_error("class big {\n" + members + "}\n"), "Too many members in class big (at most 256)\n");

    std::string classes;
    for (int i = 0; i < 40; i++) classes += "class c" + std::to_string(i) + " { int a; }\n";
    EXPECT_EQ(first_error(classes), "Too many classes (at most 32)\n");
}

TEST_F(DepthTest, FunctionsAndGlobalsBeyondShortIndexesKeepTheirNames) {
    // More runtime slots than a signed 16-bit index counts still fit the
    // program format; every name keeps its own slot. So many names want
    // the string table sized as the driver sizes it.
    config_int[HASH_TABLE_SIZE] = 4096;
    init_strings();
    std::string many;
    for (int i = 0; i < 33000; i += 2)
        many += "void f" + std::to_string(i) + "() {} void f" + std::to_string(i + 1) + "() {}\n";
    EXPECT_EQ(run_f(many + "int last(int x) { return x * 7; }\nint f(int x) { f32999(); return last(x); }\n",
                    integer_sv(6)),
              "42");

}

// Sources that pass a limit of the program format: the limit is the last
// message, reported where it is passed, and the rest of the source (here a
// syntax error at its end) is never parsed.
TEST_F(DepthTest, LimitsStopTheCompileWhereTheyArePassed) {
    config_int[HASH_TABLE_SIZE] = 4096;
    init_strings();
    auto numbered = [](const char *before, const char *after, int count, int per_line) {
        std::string s;
        for (int i = 0; i < count; i++) s += before + std::to_string(i) + after + (i % per_line == per_line - 1 ? "\n" : " ");
        return s;
    };
    const std::string tail = "\nint broken broken;\n";
    const struct {
        std::string source;
        const char *error;
    } cases[] = {
        {numbered("int v", ";", 1000, 4), "line 65: Too many global variables (at most 256)"},
        {numbered("void f", "();", 70000, 20), "line 3277: Too many functions"},
        {"g() {\n" + numbered("f", "();", 70000, 20) + "}", "line 3278: Too many functions"},
        {"void g(string s) {\n" + numbered("s = \"s", "\";", 70000, 20) + "}", "line 3278: Too many string constants"},
        {std::string(40000, '\n') + "void f() {}", "line 40001: Too many lines in the program"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> errs = errors_of(c.source + tail);
        ASSERT_FALSE(errs.empty()) << c.error;
        EXPECT_NE(errs.back().find(c.error), std::string::npos) << joined_messages();
    }
}

}  // namespace
