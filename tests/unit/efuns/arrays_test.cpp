// The array efuns without callbacks: allocate, member_array and sort_array
// with the built-in order.
#include "efun_run_fixture.h"

namespace {

TEST_F(EfunTest, Allocate) {
    // A negative size and one above the array limit in force give the same error, while 0 is a
    // valid size.
    const efun_case_t cases[] = {
        {"allocate(0)", "({ })"},
        {"allocate(3)", "({ 0, 0, 0 })"},
        {"allocate(-1)", "error *Illegal array size.\n"},
        {"allocate(1001)", "error *Illegal array size.\n"},
    };
    EXPECT_EXPRS(cases);
    // Elements are plain zeros, not the undefined zero.
    EXPECT_EQ(body("mixed *a = allocate(2); return a[1];"), "0");
}

TEST_F(EfunTest, MemberArray) {
    // The result counts from the start of the array or string, not from the starting position:
    // looking for 3 from index 1 gives 2. A start beyond an array just finds nothing, but beyond a
    // string it is an error. Looking for 0 in "abc" finds the end of the string at 3, and the
    // integer 1 does not match 1.0.
    const efun_case_t cases[] = {
        {"member_array(3, ({ 1, 2, 3 }))", "2"},
        {"member_array(3, ({ 1, 2, 3 }), 5)", "-1"},
        {"member_array(3, ({ 3, 1, 3 }), 1)", "2"},
        {"member_array(\"b\", ({ \"a\", \"b\" }))", "1"},
        {"member_array(1.5, ({ 1, 1.5 }))", "1"},
        {"member_array(1, ({ 1.0 }))", "-1"},
        {"member_array('b', \"abc\")", "1"},
        {"member_array(0, \"abc\")", "3"},
        {"member_array('a', \"abca\", 1)", "3"},
        {"member_array('a', \"abc\", 4)", "error *Index to start search from in member_array() is > string length.\n"},
        {"member_array(1, ({ 1 }), -1)", "error *Bad argument 3 to member_array()\n"},
    };
    EXPECT_EXPRS(cases);
    // Only the beginning of the message is compared, up to the type expected when searching a
    // string.
    EXPECT_EQ(expr("member_array(\"a\", \"abc\")").rfind("error *Bad argument 1 to member_array()\nExpected: int", 0), 0u);
    // The first search finds the very array that b holds, at 0. The second looks for a new array
    // with equal contents and gives -1, so the sum is -1.
    EXPECT_EQ(body("mixed *a = ({ 1 }); mixed *b = ({ a }); return member_array(a, b) + member_array(({ 1 }), b);"),
              "-1") << "arrays match by identity";
}

TEST_F(EfunTest, SortArrayBuiltIn) {
    // A direction of 0 sorts upwards like 1, and -1 sorts downwards. Inner arrays are ordered by
    // what they hold, and an empty one is refused. The float -1.0 is printed as -1.
    const efun_case_t cases[] = {
        {"sort_array(({ 3, 1, 2 }), 1)", "({ 1, 2, 3 })"},
        {"sort_array(({ 3, 1, 2 }), -1)", "({ 3, 2, 1 })"},
        {"sort_array(({ 3, 1, 2 }), 0)", "({ 1, 2, 3 })"},
        {"sort_array(({ \"b\", \"c\", \"a\" }), 1)", "({ \"a\", \"b\", \"c\" })"},
        {"sort_array(({ 2.5, -1.0 }), 1)", "({ -1, 2.5 })"},
        {"sort_array(({ ({ 2 }), ({ 1 }) }), 1)", "({ ({ 1 }), ({ 2 }) })"},
        {"sort_array(({ }), 1)", "({ })"},
        {"sort_array(({ 1, \"a\" }), 1)",
         "error *built-in sort_array() can only handle homogeneous arrays of strings/ints/floats/arrays\n"},
        {"sort_array(({ ({ }), ({ 1 }) }), 1)", "error *Illegal to have empty array in array for sort_array()\n"},
    };
    EXPECT_EXPRS(cases);
    // Returning both arrays shows that the sorted result is a separate array.
    EXPECT_EQ(body("int *a = ({ 2, 1 }); int *b = sort_array(a, 1); return ({ a, b });"),
              "({ ({ 2, 1 }), ({ 1, 2 }) })")
        << "the argument keeps its order";
}

}  // namespace
