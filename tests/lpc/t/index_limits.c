// Indexes and range bounds at the ends of the integer range, counted from
// the start and from the end: they select nothing or fail as out of bounds.
inherit TEST_INHERIT;

#define INT_MIN (-2147483647 - 1)
#define INT_MAX 2147483647

void test_range_reads() {
    string s = "abc";
    int *a = ({ 1, 2 });
    int lo = INT_MIN, hi = INT_MAX;
    expect_eq(s[<lo..], "", "from beyond the end");
    expect_eq(s[<hi..], "abc", "from before the start");
    expect_eq(s[lo..hi], "abc");
    expect_eq(s[hi..lo], "");
    expect_eq(a[<1..<lo], ({ 2 }), "to beyond the end");
    expect_eq(a[<lo..<hi], ({ }));
    expect_eq(a[hi..], ({ }));
}

void test_reverse_index_reads() {
    string s = "ab";
    int *a = ({ 1, 2 });
    int lo = INT_MIN, hi = INT_MAX, x;
    expect_eq(catch(x = s[<lo]), "*String index out of bounds.\n");
    expect_eq(catch(x = a[<lo]), "*Array index out of bounds.\n");
    expect_eq(catch(x = a[<hi]), "*Array index out of bounds.\n");
}

void test_lvalues() {
    int *a = ({ 1, 2 });
    int lo = INT_MIN, hi = INT_MAX;
    expect_eq(catch(a[<lo] = 5), "*Array index out of bounds\n");
    expect_eq(catch(a[<hi] = 5), "*Array index out of bounds\n");
    expect_eq(catch(a[<lo..<1] = ({ })),
              "*The 1st index to range lvalue must be >= 0 and <= sizeof(indexed value)\n");
    expect_eq(catch(a[0..<lo] = ({ })),
              "*The 2nd index to range lvalue must be >= -1 and < sizeof(indexed value)\n");
    expect_eq(a, ({ 1, 2 }), "nothing changed");
}
