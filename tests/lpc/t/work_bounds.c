// Efuns given the largest numbers a caller can pass: their memory and work
// stay within what their result needs, or they cost the budget for it.
inherit TEST_INHERIT;

#define MAX_STRING 200000
// Kilobytes the driver's peak memory may grow by for one of these calls.
#define PEAK_GROWTH_KB 100000

void test_terminal_colour_with_the_largest_width_and_indent() {
    int before = rusage()["maxrss"];
    string s = terminal_colour("a\nb", ([ ]), 0x7fffffff, 0x7fffffff);
    expect_eq(sizeof(s), MAX_STRING, "cut at the maximum string length");
    expect_eq(s[0..2], "a\n ", "the indent follows the line break");
    expect_eq(terminal_colour("x", ([ ]), 0x7fffffff, -1), "x");
    expect_eq(terminal_colour("aaa bbb ccc", ([ ]), 0x7fffffff, 4), "aaa bbb ccc", "nothing to wrap");
    expect_true(rusage()["maxrss"] - before < PEAK_GROWTH_KB,
                "peak memory grew by " + (rusage()["maxrss"] - before) + " KB");
}

void test_repeat_string_of_nothing() {
    for (int i = 0; i < 100; i++) expect_eq(repeat_string("", 0x7fffffff), "");
    expect_eq(repeat_string("ab", 0x7fffffff), 0, "too long");
}

void test_implode_past_the_maximum_length() {
    string s = repeat_string("x", MAX_STRING / 2 + 1);
    string *many = allocate(10000);
    int before;
    for (int i = 0; i < sizeof(many); i++) many[i] = s;
    before = rusage()["maxrss"];
    expect_eq(catch(implode(many, "")),
              "*result of implode() is greater than maximum string length.\n");
    expect_true(rusage()["maxrss"] - before < PEAK_GROWTH_KB, "nothing built");
}

// A listing of objects costs a unit of the budget per object listed.
void test_listings_cost_their_elements() {
    int before = set_eval_limit(-1), listed = sizeof(objects());
    expect_true(before - set_eval_limit(-1) >= listed, "objects() listed " + listed);
}
