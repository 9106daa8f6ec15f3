// The evaluator from LPC: argument adjustment and varargs, truth, loops,
// foreach, switch on run-time strings, catch and error().
inherit TEST_INHERIT;

// undefinedp(b) lets a caller tell a missing second argument from a 0 that was passed.
mixed *two(int a, int b) { return ({ a, b, undefinedp(b) }); }

mixed *collect(int a, mixed *rest...) { return rest; }

void test_arguments() {
    // The calls go through call_other so that the number of arguments is adjusted at run time
    // instead of being judged by the compiler.
    expect_eq(this_object()->two(1), ({ 1, 0, 1 }), "a missing argument is undefined");
    expect_eq(this_object()->two(1, 2, 3), ({ 1, 2, 0 }), "a surplus argument is dropped");
    expect_eq(collect(1), ({ }), "varargs with one argument");
    expect_eq(collect(1, 2, 3, 4), ({ 2, 3, 4 }), "varargs with four");
    expect_eq(collect(1, ({ 5, 6 })...), ({ 5, 6 }), "expanded arguments");
}

void test_truth() {
    float zero = 0.0;
    string empty = "";
    mixed *none = ({ });
    int hits;
    if (zero) hits++;
    if (empty) hits++;
    if (none) hits++;
    // The step of 10 makes a wrongly true 0 stand out: hits would be 13 instead of 3.
    if (0) hits += 10;
    expect_eq(hits, 3, "0.0, \"\" and ({ }) are true");
    expect_eq(!zero, 0);
}

void test_loops() {
    int i, sum, n = 5, count;
    for (i = 0; i < 10; i++) sum += i;
    expect_eq(sum, 45, "for");
    while (n--) count++;
    // The body runs for n = 5 down to 1. The last test sees 0 and still decrements, which leaves n
    // at -1.
    expect_eq(({ count, n }), ({ 5, -1 }), "while with a decrement");
    sum = 0;
    foreach (int x in ({ 1, 2, 3 })) sum += x;
    expect_eq(sum, 6, "foreach over an array");
    sum = 0;
    foreach (int c in "AB") sum += c;
    expect_eq(sum, 65 + 66, "foreach over a string");
    sum = 0;
    // Both keys have length 1, so the sum is 1 * 1 + 2 * 1 = 3, which needs key and value to
    // arrive in the right variables.
    foreach (string k, int v in ([ "a": 1, "b": 2 ])) sum += v * sizeof(k);
    expect_eq(sum, 3, "foreach over a mapping");
    // sum still holds 3 from the mapping loop, and a single run of the body would turn it into -1.
    foreach (int x in ({ })) sum = -1;
    expect_eq(sum, 3, "an empty array runs no body");
}

int which(string s) {
    switch (s) {
    case "abc": return 1;
    case "xyz": return 2;
    default: return 3;
    }
}

void test_switch() {
    // Joining a variable with "c" makes the string at run time, so the switch has to match by
    // contents rather than by identity with the label's own string.
    string a = "ab";
    expect_eq(which(a + "c"), 1, "a string built at run time matches its label");
    expect_eq(which("x" + "yz"), 2);
    expect_eq(which(a + "d"), 3, "an unknown string takes the default");
}

// Both ends of the range 5..9 belong to it, so 5 and 9 give 20, while the neighbours 4 and 10 fall
// to the default, 30.
int range_switch(int x) {
    switch (x) {
    case 1: return 10;
    case 5..9: return 20;
    default: return 30;
    }
}

mixed *map_values(int *xs) {
    mixed *r = ({ });
    foreach (int x in xs) r += ({ range_switch(x) });
    return r;
}

void test_switch_ranges() {
    expect_eq(map_values(({ 1, 4, 5, 7, 9, 10 })), ({ 10, 30, 20, 20, 20, 30 }));
}

// The return leaves the whole function, not just the catch block. If it ended the block alone, the
// result would be 7.
int returns_in_catch() {
    catch {
        return 5;
    };
    return 7;
}

void test_catch() {
    mixed r;
    expect_eq(catch(error("m")), "*m\n");
    expect_eq(catch(error("line\n")), "*line\n", "one trailing newline is dropped");
    // A thrown value arrives unchanged, while the text given to error() gains a leading * and ends
    // in one newline.
    expect_eq(catch(throw(({ 1 }))), ({ 1 }));
    expect_eq(catch(1), 0);
    expect_eq(catch(r = "abc"[4]), "*String index out of bounds.\n");
    expect_eq(returns_in_catch(), 5, "return inside catch");
}

void test_eval_limit() {
    // The argument 1 reports the maximum without changing it, -1 reports what is left, and 0
    // refills the budget and returns the maximum.
    int max = set_eval_limit(1);
    expect_true(set_eval_limit(-1) <= max, "what is left of the budget");
    expect_eq(set_eval_limit(0), max, "refilled");
}
