// sscanf: each conversion, "*", the look-ahead that ends a %s, %(regexp),
// the leftover input, what happens to lvalues that get no value, and the
// error texts of a bad format.
inherit TEST_INHERIT;

#define UNSET "unset"

// Runs sscanf(input, format) with four lvalues that start as UNSET;
// returns ({ result, first, second, third, fourth }).
private mixed *scan(string input, string format) {
    // The marker is a string no case produces, so an lvalue that was left alone can be told from
    // one that was given 0 or "".
    mixed a = UNSET, b = UNSET, c = UNSET, d = UNSET;
    int n = sscanf(input, format, a, b, c, d);
    return ({ n, a, b, c, d });
}

void test_conversions() {
    // The first number in a result is what sscanf returns. It counts suppressed conversions too,
    // so "%*d%d" gives 2 with one value stored. Numbers too large for 32 bits are clamped to the
    // nearest limit; the lowest is written as -2147483647 - 1. %f knows no exponent, so "1e5"
    // gives 1.0 and leaves "e5". In "50x" the literal percent sign does not match, and scanning
    // stops with the 50 already counted.
    foreach (mixed *c in ({
        ({ "12 apples", "%d %s", ({ 2, 12, "apples", UNSET, UNSET }) }),
        ({ "apples", "%d", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "12", "%d%d", ({ 1, 12, UNSET, UNSET, UNSET }) }),
        ({ " -42x", "%d%s", ({ 2, -42, "x", UNSET, UNSET }) }),
        ({ "99999999999 -99999999999", "%d %d", ({ 2, 2147483647, -2147483647 - 1, UNSET, UNSET }) }),
        ({ "ff", "%x", ({ 1, 255, UNSET, UNSET, UNSET }) }),
        ({ "0x1F,-0x10", "%x,%x", ({ 2, 31, -16, UNSET, UNSET }) }),
        ({ "zz", "%x", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "3.25", "%f", ({ 1, 3.25, UNSET, UNSET, UNSET }) }),
        ({ "-.5 +2.", "%f %f", ({ 2, -0.5, 2.0, UNSET, UNSET }) }),
        ({ "1e5", "%f%s", ({ 2, 1.0, "e5", UNSET, UNSET }) }),
        ({ ".x", "%f", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "1 2", "%*d%d", ({ 2, 2, UNSET, UNSET, UNSET }) }),
        ({ "a1b2", "%*s%d%*s%d", ({ 4, 1, 2, UNSET, UNSET }) }),
        ({ "50%", "%d%%", ({ 1, 50, UNSET, UNSET, UNSET }) }),
        ({ "50x", "%d%%%s", ({ 1, 50, UNSET, UNSET, UNSET }) }),
    }))
        expect_eq(scan(c[0], c[1]), c[2], c[1] + " on " + c[0]);
}

void test_literal_text_and_leftover() {
    mixed rest;
    // A %s before literal text ends at the first place where that text occurs, so "a,b,c" splits
    // at the first comma. Input left over after a full match takes an lvalue and adds one to the
    // count, which is why "%d" on "7 and more" gives 2. A format without conversions gives 0 both
    // when it matches the whole input and when it does not, so 0 does not tell the two apart.
    foreach (mixed *c in ({
        ({ "get sword at table", "get %s at %s", ({ 2, "sword", "table", UNSET, UNSET }) }),
        ({ "a,b,c", "%s,%s", ({ 2, "a", "b,c", UNSET, UNSET }) }),
        ({ "abc", "%s %s", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "abc", "abc%s", ({ 1, "", UNSET, UNSET, UNSET }) }),
        ({ "hellx", "hello", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "hello", "hello", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        // The rest of the input goes to the next free lvalue.
        ({ "x rest", "x", ({ 1, " rest", UNSET, UNSET, UNSET }) }),
        ({ "7 and more", "%d", ({ 2, 7, " and more", UNSET, UNSET }) }),
        ({ "a%b", "a%%%s", ({ 1, "b", UNSET, UNSET, UNSET }) }),
    }))
        expect_eq(scan(c[0], c[1]), c[2], c[1] + " on " + c[0]);
    expect_eq(sscanf("x rest", "x", rest), 1);
    expect_eq(rest, " rest", "the leftover slot of the only lvalue");
    // The count of 2 includes the suppressed number, although there is one lvalue and it is taken
    // by the first.
    expect_eq(sscanf("1 2", "%d %*d", rest), 2, "conversions that do not store run with no slot left");
    expect_eq(rest, 1);
}

void test_string_look_ahead() {
    // After a %s the next conversion decides where the string ends. For %d that is the first
    // digit, so in "a-5" the minus sign stays in the string and the number is 5. For %f it may be
    // a point followed by a digit: "a.b.5" splits at the second point. For %x the 0x prefix is
    // required, so "ab12" stays whole. If nothing suitable is found, the string takes the entire
    // input and the pair counts as 1.
    foreach (mixed *c in ({
        ({ "a-5", "%s%d", ({ 2, "a-", 5, UNSET, UNSET }) }),
        ({ "abc", "%s%d", ({ 1, "abc", UNSET, UNSET, UNSET }) }),
        ({ "pi3.14", "%s%f", ({ 2, "pi", 3.14, UNSET, UNSET }) }),
        ({ "a.b.5", "%s%f", ({ 2, "a.b", 0.5, UNSET, UNSET }) }),
        ({ "id0x1fz", "%s%x%s", ({ 3, "id", 31, "z", UNSET }) }),
        ({ "ab12", "%s%x", ({ 1, "ab12", UNSET, UNSET, UNSET }) }),
        ({ "a%b", "%s%%%s", ({ 2, "a", "b", UNSET, UNSET }) }),
        ({ "x9y", "%s%*d%s", ({ 3, "x", "y", UNSET, UNSET }) }),
    }))
        expect_eq(scan(c[0], c[1]), c[2], c[1] + " on " + c[0]);
}

void test_regexp_conversions() {
    // By itself a regexp has to match at the current position, so "123abc" fails against letters.
    // After a %s it is searched for further on, and the string gets what lies before the match.
    // Inner parentheses are part of the pattern and take no lvalue of their own, and escaped ones
    // do not end it. "%s%([0-9]+)" on "ab12cd" gives 3 because the leftover "cd" is counted.
    foreach (mixed *c in ({
        ({ "abc123def", "%([a-z]+)%d%s", ({ 3, "abc", 123, "def", UNSET }) }),
        ({ "123abc", "%([a-z]+)", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "x(y)z", "x%(\\(y\\))z", ({ 1, "(y)", UNSET, UNSET, UNSET }) }),
        ({ "aab", "%(a(a|b))%s", ({ 2, "aa", "b", UNSET, UNSET }) }),
        ({ "ab12cd", "%s%([0-9]+)", ({ 3, "ab", "12", "cd", UNSET }) }),
        ({ "ab12cd", "%s%*([0-9]+)%s", ({ 3, "ab", "cd", UNSET, UNSET }) }),
        ({ "abc", "%s%([0-9]+)", ({ 1, "abc", UNSET, UNSET, UNSET }) }),
        ({ "ab", "%*(a)%s", ({ 2, "b", UNSET, UNSET, UNSET }) }),
    }))
        expect_eq(scan(c[0], c[1]), c[2], c[1] + " on " + c[0]);
}

void test_lvalue_kinds() {
    int *arr = ({ 0, 0 });
    mapping m = ([ ]);
    string s = "xyz";
    // The key "k" is not in the mapping beforehand; storing through the lvalue creates it.
    expect_eq(sscanf("5 6", "%d %d", arr[1], m["k"]), 2);
    expect_eq(({ arr, m }), ({ ({ 0, 5 }), ([ "k": 6 ]) }), "array element and mapping entry");
    // The lvalue is a single character, so the number 65 is stored as the letter A.
    expect_eq(sscanf("65", "%d", s[1]), 1);
    expect_eq(s, "xAz", "a character of a string");
    if (sscanf("go north", "go %s", s) != 1 || s != "north") expect_true(0, "sscanf in a condition");
}

void test_errors() {
    string a, b;
    int n;
    mixed not_a_string = 5;
    // The same mistake has one text when the conversion stands alone and another after a %s, where
    // the look-ahead reads the next conversion. The last two texts describe what is wrong in the
    // pattern itself. catch puts "*" in front, which the comparison adds.
    foreach (mixed *c in ({
        ({ "a", "%", "Format string cannot end in '%' in sscanf()\n" }),
        ({ "a", "a%*", "Format string cannot end in '%' in sscanf()\n" }),
        ({ "ab", "%q", "Bad type : '%q' in sscanf() format string\n" }),
        ({ "ab", "%s%q", "Bad type : '%q' in sscanf() format string\n" }),
        ({ "ab", "%s%s", "Illegal to have 2 adjacent %s's in format string in sscanf()\n" }),
        ({ "ab", "%s%*s", "Illegal to have 2 adjacent %s's in format string in sscanf()\n" }),
        ({ "ab", "%s%", "Format string can't end in '%'.\n" }),
        ({ "ab", "%(ab", "Bad regexp format: '%(ab' in sscanf format string\n" }),
        ({ "ab", "%(ab\\", "Bad regexp format: '%(ab\\' in sscanf format string\n" }),
        ({ "ab", "%s%(ab", "Bad regexp format : '%(ab' in sscanf format string\n" }),
        ({ "ab", "%([a)", "unmatched []\n" }),
        ({ "ab", "%s%(*)", "* follows nothing\n" }),
    }))
        expect_eq(catch(sscanf(c[0], c[1], a, b)), "*" + c[2], c[1]);
    expect_eq(catch(sscanf("1", "%d")), "*Too few arguments to sscanf()\n");
    expect_eq(catch(sscanf("a b", "%s %s", a)), "*Too few arguments to sscanf()\n");
    // The text ends in a full stop here, unlike the two above: %s and %d are handled as a pair
    // that needs two lvalues.
    expect_eq(catch(sscanf("ab1", "%s%d", a)), "*Too few arguments to sscanf().\n");
    expect_eq(catch(sscanf("ab1", "%*s%*d")), 0, "suppressed pairs need no slot");
    // The variable is declared mixed, so the wrong type comes to light when the call runs and can
    // be caught.
    expect_eq(catch(sscanf(not_a_string, "%d", n)), "*Bad argument 1 to sscanf\nExpected: string Got: 5.\n");
    expect_eq(catch(sscanf("1", not_a_string, n)), "*Bad argument 2 to sscanf\nExpected: string Got: 5.\n");
    // Values already converted when the error comes are released, and the
    // lvalues keep what they had.
    a = "kept";
    n = 0;
    expect_eq(catch(sscanf("1 x", "%d %s%s", n, a, b)), "*Illegal to have 2 adjacent %s's in format string in sscanf()\n");
    // %d had already read 1 when the error came; n would be 1 here if values were stored as soon
    // as they are converted.
    expect_eq(({ n, a }), ({ 0, "kept" }));
}
