// Operators, indexing, ranges and lvalues from LPC, with their error texts.
// Operands come from variables so that the compiler cannot fold them, and
// failing expressions are assigned so that they are evaluated.
inherit TEST_INHERIT;

mixed r;

void test_string_indexing() {
    string s = "abc";
    int three = 3, four = 4;
    expect_eq(s[0], 'a');
    expect_eq(s[three], 0, "the index of the terminating NUL");
    expect_eq(s[<1], 'c');
    // The last legal index equals the length, 3 here, and reads as 0. Index 4 is the first one
    // refused.
    expect_eq(catch(r = s[four]), "*String index out of bounds.\n");
}

void test_addition() {
    int i = 5;
    mixed one = 1;
    float f = 2.5, g = 1.5;
    string a = "a";
    mixed arr = ({ 1 });
    expect_eq(i + f, 7.5);
    expect_eq(a + g, "a1.500000");
    expect_eq(one + a, "1a");
    expect_eq(a + one, "a1");
    expect_eq(arr + ({ 2 }), ({ 1, 2 }));
    // The order of the operands selects the message, and the two texts also differ in spacing and
    // final full stop.
    expect_eq(catch(r = arr + one), "*Bad type argument to +.  Had array and int.\n");
    expect_eq(catch(r = one + arr), "*Bad type argument to +. Had int and array\n");
}

void test_compound_assignment() {
    int i = 3;
    float f = 1.5, h = 1.5;
    string s = "x";
    i += 1.9;
    // The fraction is dropped: 3 + 1.9 leaves 4, not 4.9.
    expect_eq(i, 4, "an integer target stays an integer");
    f += 1;
    expect_eq(f, 2.5);
    expect_eq(++h, 2.5);
    h = 1.5;
    expect_eq(h++, 1.5);
    expect_eq(h, 2.5);
    s += 2;
    expect_eq(s, "x2");
}

void test_mapping_add_assign_is_shared() {
    mapping m1 = ([ ]), m2 = m1, m3 = ([ ]), m4 = m3;
    // += extends the mapping in place, so every variable holding it sees the new key. The plain +
    // further down builds a new mapping, and m4 keeps the old one.
    m1 += ([ "k": 1 ]);
    expect_eq(m2["k"], 1, "m2 sees the entry added to m1");
    m3 = m3 + ([ "k": 1 ]);
    expect_true(undefinedp(m4["k"]), "a new mapping is not shared");
}

void test_ranges() {
    mixed *a = ({ 1, 2, 3 });
    string s = "hello";
    int one = 1, three = 3, five = 5;
    // An end beyond the last element is cut back to it, while a start after the end gives an empty
    // result.
    expect_eq(a[one..five], ({ 2, 3 }));
    expect_eq(s[one..one], "e");
    expect_eq(s[three..one], "");
    expect_eq(s[<2..], "lo");
}

void test_range_assignment() {
    mixed *a = ({ 1, 2, 3, 4 });
    string s = "abcd";
    a[1..2] = ({ 9 });
    expect_eq(a, ({ 1, 9, 4 }), "shrinks");
    // A range that ends just before its start covers nothing, so no element is removed and 7 goes
    // in at index 1.
    a[1..0] = ({ 7 });
    expect_eq(a, ({ 1, 7, 9, 4 }), "inserts before the second element");
    s[1..2] = "XYZ";
    expect_eq(s, "aXYZd", "grows a string");
}

void test_byte_lvalues() {
    string s = "abc", t = s;
    int zero = 0;
    s[0] = 'X';
    expect_eq(({ s, t }), ({ "Xbc", "abc" }), "the string is made private first");
    s = "abc";
    expect_eq(catch(s[1] = zero), "*Strings cannot contain 0 bytes.\n");
    expect_eq(s, "abc", "the refused assignment changes nothing");
}

void test_division_by_zero() {
    int seven = 7, zero = 0;
    float fzero = 0.0, fseven = 7.0;
    expect_eq(catch(r = seven / zero), "*Division by zero\n");
    // The divisor's type selects the message: a float zero gives this text, and an integer zero
    // gives the other even under a float.
    expect_eq(catch(r = seven / fzero), "*Division by 0.0\n");
    expect_eq(catch(r = fseven / zero), "*Division by zero\n");
    expect_eq(catch(r = seven % zero), "*Modulus by zero.\n");
    expect_eq(catch(seven /= zero), "*Division by 0nn\n");
}

void test_wrapping() {
    // The minimum is built by subtraction because 2147483648 does not fit a signed 32-bit integer.
    int big = 2147483647, min = -2147483647 - 1, minus = -1, one = 1, shift = 33;
    expect_eq(big + 1, min);
    // The true quotient, 2147483648, is one too large and wraps back to the minimum.
    expect_eq(min / minus, min);
    expect_eq(min % minus, 0);
    // The shift count is taken modulo 32, so 33 shifts by 1.
    expect_eq(one << shift, 2);
}

void test_equality() {
    mixed *a = ({ 1 }), b = ({ 1 });
    // == compares arrays by identity, unlike expect_eq, which accepts separate arrays with equal
    // contents.
    expect_eq(a == b, 0, "equal-looking arrays are different values");
    expect_eq(a == a, 1);
    expect_eq(1 == 1.0, 1);
}
