// to_int, to_float, copy and refs.
#include "efun_run_fixture.h"

namespace {

// Checks how values convert to int and float, how far copy separates a structure from its source,
// and what refs counts. Snippets run on a new object through the fixture, and structures are
// compared in compact text form, so a copy that still shared an inner array would show the later
// assignment on both sides.
TEST_F(EfunTest, ToInt) {
    // Text is read up to the first character that cannot belong to the number, and none at all
    // gives 0. Text and floats beyond 32 bits stop at the nearest limit, floats lose their
    // fraction towards zero, and a buffer under four bytes gives 0.
    const efun_case_t cases[] = {
        {"to_int(7)", "7"},
        {"to_int(\"12abc\")", "12"},
        {"to_int(\"abc\")", "0"},
        {"to_int(\"  -42\")", "-42"},
        {"to_int(\"+5\")", "5"},
        {"to_int(\"99999999999\")", "2147483647"},
        {"to_int(\"-99999999999\")", "-2147483648"},
        {"to_int(-1.9)", "-1"},
        {"to_int(2.9)", "2"},
        {"to_int(1000000.0 * 1000000.0)", "2147483647"},
        {"to_int(-1000000.0 * 1000000.0)", "-2147483648"},
        {"to_int(allocate_buffer(3))", "0"},
    };
    EXPECT_EXPRS(cases);
    EXPECT_EQ(body("buffer b = allocate_buffer(5); write_buffer(b, 0, -2); return to_int(b);"), "-2");
    // The first four bytes are taken high byte first: 01 02 00 00 is 16777216 + 131072 = 16908288.
    EXPECT_EQ(body("buffer b = allocate_buffer(4); write_buffer(b, 0, \"\\x01\\x02\"); return to_int(b);"),
              "16908288");
}

TEST_F(EfunTest, ToFloat) {
    // The compact form prints floats with %g, so 3.0 appears as 3 and -300.0 as -300.
    const efun_case_t cases[] = {
        {"to_float(3)", "3"},
        {"to_float(2.5)", "2.5"},
        {"to_float(\"1.25xyz\")", "1.25"},
        {"to_float(\" -3e2\")", "-300"},
        {"to_float(\"abc\")", "0"},
        {"to_float(\"\")", "0"},
    };
    EXPECT_EXPRS(cases);
}

TEST_F(EfunTest, CopyIsDeep) {
    EXPECT_EQ(body("mixed *a = ({ 1, ({ 2 }) }); mixed *b = copy(a); b[1][0] = 5; b[0] = 9; return ({ a, b });"),
              "({ ({ 1, ({ 2 }) }), ({ 9, ({ 5 }) }) })");
    // The copy is read key by key, which keeps the expected text independent of the order in which
    // a two-key mapping is listed.
    EXPECT_EQ(body("mapping m = ([ \"k\": ({ 1 }) ]); mapping n = copy(m); n[\"k\"][0] = 2; n[\"j\"] = 3;"
                   " return ({ m, n[\"k\"], n[\"j\"] });"),
              "({ ([ \"k\": ({ 1 }) ]), ({ 2 }), 3 })");
    EXPECT_EQ(expr("copy(\"s\")"), "\"s\"");
    EXPECT_EQ(expr("copy(({ }))"), "({ })");
}

TEST_F(EfunTest, CopyNestingLimit) {
    // The empty array is level one and the loop wraps it %d - 1 times, so the number put in is the
    // total depth: 25 is the deepest that copies.
    const char *nest = "mixed a = ({ }); for (int i = 1; i < %d; i++) a = ({ a }); copy(a); return 1;";
    char src[160];
    snprintf(src, sizeof src, nest, 25);
    EXPECT_EQ(body(src), "1") << "25 levels";
    snprintf(src, sizeof src, nest, 26);
    EXPECT_EQ(body(src), "error *Mappings, arrays and/or classes nested too deep (25) for copy()\n") << "26 levels";
    // Each mapping also holds a small array beside the nested one, so the error strikes while
    // outer copies are partly filled.
    EXPECT_EQ(body("mixed a = ({ 1 }); for (int i = 0; i < 30; i++) a = ([ i: a, \"x\": ({ i }) ]); copy(a);"
                   " return 1;"),
              "error *Mappings, arrays and/or classes nested too deep (25) for copy()\n")
        << "partial copies are released (the sanitizer build checks)";
}

TEST_F(EfunTest, Refs) {
    const efun_case_t cases[] = {
        {"refs(\"x\")", "-1"},
        {"refs(1)", "-1"},
        {"refs(1.5)", "-1"},
    };
    EXPECT_EXPRS(cases);
    EXPECT_EQ(body("mixed *a = ({ 1 }); return refs(a);"), "1");
    // The three holders are a, b and the element of c; passing a as the argument adds nothing to
    // the count.
    EXPECT_EQ(body("mixed *a = ({ 1 }); mixed *b = a; mixed *c = ({ a }); return refs(a);"), "3");
    EXPECT_EQ(body("mapping m = ([ ]); return refs(m);"), "1");
}

}  // namespace
