// Functionals: $(...) values captured where the functional is made, $N
// after them, bound arguments, the "uses the program" kind and the errors
// of $ forms outside a functional.
#include "bytecode/code_walk.h"
#include "compile_fixture.h"

namespace {

struct FunctionalTest : CompileTest {
    // The kind bytes of the function constructors of a source, in code order.
    std::vector<int> constructor_kinds(const std::string &source) {
        std::vector<int> kinds;
        program_t *p = compile(source);
        EXPECT_NE(p, nullptr) << joined_messages();
        if (!p) return kinds;
        const unsigned char *code = p->code;
        EXPECT_TRUE(walk_code(
            code, p->code_size,
            [&](size_t at) {
                if (code[at] == F_FUNCTION_CONSTRUCTOR) kinds.push_back(code[at + 1]);
            },
            [](size_t, size_t, size_t) {}));
        free_prog(p, true);
        return kinds;
    }
};

TEST_F(FunctionalTest, CapturedValuesAreMadeBeforeTheFunctionalAndReadAsItsFirstLocals) {
    std::string l = listing_of("function f(int a, int b) { return (: $1 + $(a * 2) + $2 + $(b) :); }");
    // a * 2 and b are computed in f, then bound as an array of two.
    EXPECT_TRUE(has(l, "0000: push local 0, number 2\n0004: * \n0005: local LV1\n0007: aggregate 2\n")) << l;
    // Two captured values and two parameters.
    EXPECT_TRUE(has(l, "(::) <functional, 4 args>")) << l;
    // $1 is local 2, the first value local 0, $2 local 3, the second value local 1.
    EXPECT_TRUE(has(l, "push local 2, local 0\n")) << l;
    EXPECT_TRUE(has(l, "local LV3\n")) << l;
    size_t body = l.find("Code:");
    ASSERT_NE(body, std::string::npos) << l;
    EXPECT_TRUE(has(l.substr(body), "local LV1\n")) << l;
}

TEST_F(FunctionalTest, BoundArgumentsFollowTheCapturedValues) {
    std::string l = listing_of("function f(int a) { return (: $1 + $(a) + $2, 10 :); }");
    // The value of a first, then the bound 10 (which is $1).
    EXPECT_TRUE(has(l, "0000: push local 0, number 10\n0004: aggregate 2\n")) << l;
    EXPECT_TRUE(has(l, "(::) <functional, 3 args>")) << l;
    EXPECT_TRUE(has(l, "push local 1, local 0\n")) << l;
    EXPECT_TRUE(has(l, "local LV2\n")) << l;
    // Without captured values $N keeps its place.
    std::string plain = listing_of("function f() { return (: $1 + $2, 10 :); }");
    EXPECT_TRUE(has(plain, "Code:\n000a: push local 0, local 1\n")) << plain;
}

TEST_F(FunctionalTest, CapturedExpressionsDoNotMakeTheFunctionalUseTheProgram) {
    struct kind_case_t {
        const char *source;
        std::vector<int> kinds;
    } cases[] = {
        // Globals and calls inside $(...) run where the functional is made.
        {"int x; int g() { return 1; } function f() { return (: $(x) + $(g()) :); }", {FP_FUNCTIONAL}},
        {"int x; function f() { return (: $1 + x :); }", {FP_FUNCTIONAL | FP_NOT_BINDABLE}},
        {"int g() { return 1; } function f() { return (: g() :); }", {FP_FUNCTIONAL | FP_NOT_BINDABLE}},
        // A functional made by a functional's body: the outer one makes code
        // of the program run, so it is not bindable either.
        {"int g() { return 1; } function f() { return (: (: g() :) :); }",
         {FP_FUNCTIONAL | FP_NOT_BINDABLE, FP_FUNCTIONAL | FP_NOT_BINDABLE}},
        // One made inside a $(...) is made by f itself.
        {"int g() { return 1; } function f() { return (: $((: g() :)) :); }",
         {FP_FUNCTIONAL | FP_NOT_BINDABLE, FP_FUNCTIONAL}},
    };
    for (const kind_case_t &c : cases) EXPECT_EQ(constructor_kinds(c.source), c.kinds) << c.source;
}

TEST_F(FunctionalTest, NestedCapturesReachOutOneFunctionalEach) {
    // The inner $(...) is evaluated by the outer functional's body; its own
    // $(...) by f, which may use f's local.
    std::string l = listing_of("function f(int a) { return (: (: $($(a)) :) :); }");
    EXPECT_TRUE(has(l, "0000: local LV0\n0002: aggregate 1\n")) << l;
    std::vector<std::string> errs = errors_of("function f(int a) { return (: (: $(a) :) :); }");
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(text_of(errs[0]), "Illegal to use local variable in a functional.\n");
}

TEST_F(FunctionalTest, DollarFormsOutsideAFunctional) {
    const struct {
        const char *source;
        const char *message;
    } cases[] = {
        {"int f(int a) { return $(a); }", "$(expression) illegal outside of function pointer.\n"},
        {"int x; function f() { return function() { return $(x); }; }",
         "$(expression) illegal inside anonymous function pointer.\n"},
        // A $N inside $(...) belongs to the code that makes the functional.
        {"function f() { return (: $($1) :); }", "$var illegal outside of function pointer.\n"},
        {"function f() { return function() { return (: $($1) :); }; }",
         "$var illegal inside anonymous function pointer.\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> errs = errors_of(c.source);
        ASSERT_FALSE(errs.empty()) << c.source;
        EXPECT_EQ(text_of(errs[0]), c.message) << c.source;
        EXPECT_EQ(errs.size(), 1u) << c.source << "\n" << joined_messages();
    }
    // Inside an outer functional the $N of a $(...) is the outer one's.
    std::string l = listing_of("function f() { return (: (: $($1) :) :); }");
    EXPECT_TRUE(has(l, "(::) <functional, 1 args>\nCode:\n0006: local LV0\n0008: aggregate 1\n")) << l;
}

TEST_F(FunctionalTest, UnusedFunctionalKeepsTheEffectsOfItsValues) {
    std::string l = listing_of("int g() { return 1; } void f() { (: $(g()) :); }");
    EXPECT_TRUE(has(l, "call g")) << l;
    EXPECT_FALSE(has(l, "(::)")) << l;
}

}  // namespace
