// End-to-end: LPC sources compiled and run by the evaluator on a bare test
// object (its #global_init# first): precedence, folding equal to run time,
// control flow, inheritance, switch ranges, foreach exits and catch.
#include "../interpreter/eval_fixture.h"
#include "compile_fixture.h"

namespace {

// LPC source goes through the real compiler and then the evaluator, and the tests compare the text
// of the result. For each run a new object is made from the program, its initializer is run if
// there is one, and then the wanted function is called. Failures to compile, to initialize or to
// find the function also come back as text, so they show up as a mismatch in the comparison. The
// evaluator is set up before the compiler and taken down after it.
struct RunTest : EvalTest, compile_helper_t {
    void SetUp() override {
        EvalTest::SetUp();
        set_up_compiler();
    }
    void TearDown() override {
        tear_down_compiler();
        EvalTest::TearDown();
    }

    // Returns the slot to call, or -1 when the program itself does not define the name; inherited
    // functions are not searched. A name without a shared string cannot belong to a function, so
    // that case ends early. The position in the table is not the slot, because the table is
    // sorted.
    static int slot_of(program_t *prog, const char *name) {
        const char *shared = findstring(name);
        if (!shared) return -1;
        int d = find_defined_function(prog, shared);
        return d < 0 ? -1 : prog->defined_functions[d].slot;
    }

    // Result text of function `fn` of a new object of `prog` (taken over).
    std::string run(program_t *prog, const char *fn, std::vector<svalue_t> args = {}) {
        test_object_t ob(prog, "test");
        int init = slot_of(prog, "#global_init#");
        if (init >= 0) {
            std::string r = run_text(ob.ob, init);
            // An error in the initializer becomes the result, since the function would otherwise
            // run with globals that were not set.
            if (r.rfind("error", 0) == 0) return r;
        }
        int slot = slot_of(prog, fn);
        if (slot < 0) return "no function";
        return run_text(ob.ob, slot, std::move(args));
    }

    std::string run_source(const std::string &source, const char *fn = "f", std::vector<svalue_t> args = {}) {
        program_t *prog = compile(source);
        if (!prog) {
            // run() would have taken over the arguments; as it is not reached here, they have to
            // be released on this path.
            for (svalue_t &a : args) free_svalue(&a, "test");
            return "compile error " + joined_messages();
        }
        return run(prog, fn, std::move(args));
    }
};

struct expr_case_t {
    const char *expr;
    const char *result;
};

// The operands are chosen so that a wrong grouping changes the result. 6 & 2 == 2 is 6 & 1 = 0,
// while (6 & 2) == 2 would be 1. 2 + 3 << 1 is 5 << 1 = 10 and not 2 + 6 = 8. 1 ? 2 : 0 ? 3 : 4
// groups to the right and gives 2; grouped to the left it would be 3.
TEST_F(RunTest, PrecedenceAndAssociativity) {
    const expr_case_t cases[] = {
        {"6 & 2 == 2", "0"},
        {"1 | 2 ^ 3", "1"},
        {"2 + 3 << 1", "10"},
        {"1 ? 2 : 0 ? 3 : 4", "2"},
        {"0 ? 2 : 0 ? 3 : 4", "4"},
        {"10 - 3 - 2", "5"},
        {"2 * 3 % 4", "2"},
        {"1 < 2 == 1", "1"},
        {"-2 * -3", "6"},
        {"!0 + 1", "2"},
    };
    for (const expr_case_t &c : cases) {
        // Once folded by the compiler, once computed at run time from locals.
        EXPECT_EQ(run_source(std::string("int f() { return ") + c.expr + "; }"), c.result) << c.expr;
    }
}

// No expected values are listed: the constant form and the form with variables only have to agree.
// The cases are ones where two implementations easily differ, such as a shift by 33, division of a
// negative number, mixed int and float, and results just past the 32-bit range.
TEST_F(RunTest, FoldingEqualsRunTime) {
    struct fold_t {
        const char *folded;
        const char *runtime;  // the same with the operands in variables
    } cases[] = {
        {"1 << 33", "int a = 1, b = 33; return a << b;"},
        {"-7 / 2", "int a = -7, b = 2; return a / b;"},
        {"-7 % 2", "int a = -7, b = 2; return a % b;"},
        {"1 + 2.5", "int a = 1; float b = 2.5; return a + b;"},
        {"\"abc\" + \"def\"", "string a = \"abc\", b = \"def\"; return a + b;"},
        {"(-2147483647 - 1) / -1", "int a = -2147483647 - 1, b = -1; return a / b;"},
        {"2147483647 + 1", "int a = 2147483647, b = 1; return a + b;"},
    };
    for (const fold_t &c : cases) {
        std::string folded = run_source(std::string("mixed f() { return ") + c.folded + "; }");
        std::string runtime = run_source(std::string("mixed f() { ") + c.runtime + " }");
        EXPECT_EQ(folded, runtime) << c.folded;
        // Two equal error texts would pass the comparison above, so an error is ruled out
        // separately.
        EXPECT_EQ(folded.rfind("error", 0), std::string::npos) << folded;
    }
}

// Locals without an initializer count from zero. Some cases hinge on one detail: the else belongs
// to the inner if, so a = 1 gives 2; the loop with i-- adds 4 + 3 + 2 + 1 + 0 = 10; and x++ + x++
// + x is 0 + 1 + 2 = 3. The empty range 5..3 must match nothing, not even 5, which goes on to its
// own case. Case labels are folded with the usual precedence, so 2 + 3 << 1 is the label 10.
TEST_F(RunTest, StatementsAndAssignments) {
    const expr_case_t cases[] = {
        {"int a, b, c; a = b = c = 7; return a + b + c;", "21"},
        {"int a = 1; if (a) if (a > 5) return 1; else return 2; return 3;", "2"},
        {"int i, s; for (i = 0; i < 10; i++) s += i; return s;", "45"},
        {"int i = 5, s; while (i--) s += i; return s;", "10"},
        {"int i, s; do { s += 2; } while (++i < 3); return s;", "6"},
        {"int s; foreach (int x in ({ 1, 2, 3 })) { if (x == 3) break; s += x; } return s;", "3"},
        {"int s; foreach (int x in ({ 1, 2, 3 })) { if (x == 2) continue; s += x; } return s;", "4"},
        {"mapping m = ([ \"a\": 1, \"b\": 2 ]); int s; foreach (string k, int v in m) s += v; return s;", "3"},
        {"string s = \"abcdef\"; return s[1..2] + s[<2..];", "\"bcef\""},
        {"int *a = ({ 1, 2, 3 }); a[1] = 5; return a[0] + a[1] + a[<1];", "9"},
        {"int a = 3; a += 4; a *= 2; a -= 1; return a;", "13"},
        {"return ({ 1, 2 })[1];", "2"},
        {"int c = 1; return ({ c ? 1 : 2, 3 })[1];", "3"},
        {"int c = 0; mixed *a = ({ c ? 1 : 2, 3 }); return a[0] * 10 + a[1];", "23"},
        {"int x = 0; return x++ + x++ + x;", "3"},
        {"int a = 5; switch (a) { case 5..3: return 1; case 5: return 2; default: return 3; }", "2"},
        {"int a = 4; switch (a) { case 5..3: return 1; default: return 3; }", "3"},
        {"int a = 12; switch (a) { case 1..10: return 1; case 11..20: return 2; } return 0;", "2"},
        {"string a = \"yes\"; switch (a) { case \"no\": return 1; case \"yes\": return 2; } return 0;", "2"},
        {"int a = 7; switch (a) { case 1: case 2: return 1; case 7: a++; break; } return a;", "8"},
        {"int a = 10; switch (a) { case 1 + 2 * 3: return 1; case 2 + 3 << 1: return 2; } return 0;", "2"},
        {"int a = 1; switch (a) { case 1 | 2 ^ 3: return 1; case -2: return 2; } return 0;", "1"},
        {"return 2 && 3;", "3"},
        {"return 0 || 4;", "4"},
        {"int a = 1; return a && 0 || 5;", "5"},
    };
    // The functions are declared mixed because the cases return both numbers and strings.
    for (const expr_case_t &c : cases) EXPECT_EQ(run_source(std::string("mixed f() { ") + c.expr + " }"), c.result) << c.expr;
}

// The first source gives 5 + 2 = 7 only if the initializer ran before f. The last one shows that a
// void function yields 0 to its caller.
TEST_F(RunTest, GlobalsAndTheirInitializers) {
    EXPECT_EQ(run_source("int x = 5; int *a = ({ 1, 2 });\nint f() { return x + a[1]; }"), "7");
    EXPECT_EQ(run_source("int g(int n) { return n <= 1 ? 1 : n * g(n - 1); }\nint f() { return g(5); }"), "120");
    EXPECT_EQ(run_source("void f() {}\n"), "0");
}

// A call inside an inherited function goes to the function that finally holds the slot. In c.c the
// later inherit supplies f, so g gives 2 + 10 = 12. In d.c the program's own f is used, so g gives
// 30 + 10, and a::f() still reaches the inherited one and adds 1, making 41. Both sums also need
// the inherited variable to be initialized.
TEST_F(RunTest, InheritedFunctionReachesTheOverride) {
    ASSERT_NE(load("int base = 10;\nint f() { return 1; }\nint g() { return f() + base; }\n", "a.c"), nullptr)
        << joined_messages();
    ASSERT_NE(load("int f() { return 2; }\n", "b.c"), nullptr) << joined_messages();
    program_t *c = compile("inherit \"a\";\ninherit \"b\";\nint h() { return g(); }\n", "c.c");
    ASSERT_NE(c, nullptr) << joined_messages();
    EXPECT_EQ(run(c, "h"), "12");
    program_t *d = compile("inherit \"a\";\nint f() { return 30; }\nint h() { return g() + a::f(); }\n", "d.c");
    ASSERT_NE(d, nullptr) << joined_messages();
    EXPECT_EQ(run(d, "h"), "41");
}

// The return leaves two loops at once, and whatever they keep on the stack has to be removed with
// them. Anything left behind would pile up over the 2000 calls, each of which gives 1 + 2 = 3.
TEST_F(RunTest, ReturnFromNestedForeachManyTimes) {
    EXPECT_EQ(run_source("int g() { foreach (int x in ({ 1 })) foreach (int y in ({ 2 })) return x + y; return 0; }\n"
                         "int f() { int i, s; for (i = 0; i < 2000; i++) s += g(); return s; }"),
              "6000");
}

TEST_F(RunTest, CatchYieldsZeroOrTheError) {
    EXPECT_EQ(run_source("mixed f() { return catch(1); }"), "0");
    std::string caught = run_source("mixed f() { int *a = ({}); return catch(a[3] = 1); }");
    // Only the start is tested, the quote of the result text and the star that begins the error
    // message, so the wording may change.
    EXPECT_EQ(caught.rfind("\"*", 0), 0u) << caught;
}

// Bound values come before the arguments of the call: with 1 bound and 5 passed, $1 * 10 + $2 is
// 15, and the other order would give 51. In the third case the captured 3 gives 43, where the
// later value 7 would give 47. In the last case the outer call computes 4 + 10 = 14 and the inner
// call adds 1.
TEST_F(RunTest, FunctionalsWithBoundAndCapturedValues) {
    const expr_case_t cases[] = {
        {"return evaluate((: $1 + $2, 10 :), 5);", "15"},
        {"return evaluate((: $1 * 10 + $2, 1 :), 5);", "15"},
        // $(a) is taken when the functional is made.
        {"int a = 3; function g = (: $1 * 10 + $(a) :); a = 7; return evaluate(g, 4);", "43"},
        {"int a = 3; return evaluate((: $1 * 100 + $2 * 10 + $(a), 1 :), 2);", "123"},
        {"int a = 2, b = 5; return evaluate((: $(a) * 10 + $(b) :));", "25"},
        {"string s = \"ab\"; return evaluate((: $(s + \"c\") + $1 :), \"d\");", "\"abcd\""},
        // The inner $(...) is taken by the outer body, its own $(a) by f.
        {"int a = 4; function g = (: (: $($(a) + $1) + $1 :) :); a = 0; return evaluate(evaluate(g, 10), 1);", "15"},
    };
    for (const expr_case_t &c : cases) EXPECT_EQ(run_source(std::string("mixed f() { ") + c.expr + " }"), c.result) << c.expr;
}

// The functionals are made while the initializer runs, so their switch tables belong to code
// outside any named function. Each result has its own decimal places, so a wrong one can be
// recognized: 55 * 1000 + 79 * 10 + 0 + 2 * 100000 + 3 * 1000000 = 3255790. The calls cover single
// labels, a range, a default, string labels and a string that matches none.
TEST_F(RunTest, SwitchInAnAnonymousFunctionOfAnInitializer) {
    const char *source =
        "int g() { return 1; }\n"
        "function by_number = function(int x) { switch (x) { case 1: return 11; case 5: return 55; "
        "case 7..9: return 79; default: return 0; } };\n"
        "function by_text = function(string s) { switch (s) { case \"a\": return 1; case \"b\": return 2; } return 3; };\n"
        "int f() { return evaluate(by_number, 5) * 1000 + evaluate(by_number, 8) * 10 + evaluate(by_number, 2)\n"
        "    + evaluate(by_text, \"b\") * 100000 + evaluate(by_text, \"z\") * 1000000; }\n";
    EXPECT_EQ(run_source(source), "3255790");
}

}  // namespace
