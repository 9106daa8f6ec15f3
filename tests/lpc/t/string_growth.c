// Strings made by +, += and range assignment stay within the maximum string
// length (200000 in this mudlib's configuration); going beyond it is an
// error instead of a runaway allocation.
inherit TEST_INHERIT;

#define MAX_LENGTH 200000
#define TOO_LONG "*result of string addition is greater than maximum string length.\n"

// A string of exactly MAX_LENGTH characters.
string longest() {
    string s = "a";
    while (sizeof(s) * 2 <= MAX_LENGTH) s += s;
    return s + s[0..MAX_LENGTH - sizeof(s) - 1];
}

void test_doubling_stops_at_the_limit() {
    string s = "ab";
    mixed err = catch { while (1) s += s; };
    expect_eq(err, TOO_LONG);
    expect_true(sizeof(s) <= MAX_LENGTH, "the string is left as it was");
}

void test_the_limit_itself_is_allowed() {
    string s = longest(), t;
    expect_eq(sizeof(s), MAX_LENGTH);
    expect_eq(catch(t = s + "x"), TOO_LONG);
    expect_eq(catch(t = "x" + s), TOO_LONG);
    expect_eq(catch(t = s + 1), TOO_LONG);
    expect_eq(catch(t = 1.5 + s), TOO_LONG);
    expect_eq(catch(s += "x"), TOO_LONG);
    expect_eq(catch(s[0..0] = "xy"), TOO_LONG);
    s[0..1] = "z";
    expect_eq(sizeof(s), MAX_LENGTH - 1, "shrinking is fine");
    s += "!";
    expect_eq(sizeof(s), MAX_LENGTH);
}
