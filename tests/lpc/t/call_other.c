// call_other to an object by name runs the called function in the caller's
// instruction loop: results, argument counts, errors and catch on either
// side, recursion, calls back and forth, callers destructed meanwhile and
// the argument errors of the other forms.
inherit TEST_INHERIT;

#define CALLEE "/data/callee"

// n counts the remaining calls: at 0 the exchange ends, and each return on the way back adds 1, so
// a result lost between the two objects shows in the total.
int pong(object ob, int n) { return n ? ob->ping(this_object(), n - 1) + 1 : 0; }

void test_results_in_a_loop() {
    object ob = load_object(CALLEE);
    int s;
    // Each result is the next call's first argument, so one wrong result spoils the sum: 0 + 1 +
    // ... + 999 = 999 * 1000 / 2 = 499500.
    for (int i = 0; i < 1000; i++) s = ob->add(s, i);
    expect_eq(s, 499500);
    // The first result has to outlast the second call: 3 + 7 * 10 = 73.
    expect_eq(ob->add(1, 2) + ob->add(3, 4) * 10, 73, "results used in expressions");
}

void test_argument_counts() {
    object ob = load_object(CALLEE);
    expect_eq(({ ob->count_args(1), ob->count_args(1, 2), ob->count_args(1, 2, 3), ob->count_args(1, 2, 3, 4) }),
              ({ 1, 2, 3, 3 }), "missing and extra arguments");
    expect_eq(ob->sum_all(1, 2, 3, 4), 10, "varargs");
    expect_eq(call_other(ob, "add", 5, 6), 11, "call_other by its name");
}

void test_missing_and_hidden() {
    object ob = load_object(CALLEE);
    // undefinedp() tells a call that reached no function from one that returned a plain 0.
    expect_true(undefinedp(ob->no_such_function(1, 2)), "missing");
    expect_true(undefinedp(ob->hidden()), "static");
    expect_eq(ob->add(2, 2), 4, "calls still work afterwards");
}

void test_errors() {
    object ob = load_object(CALLEE);
    int kept = 42;
    expect_eq(catch(ob->fail("boom\n")), "*boom\n", "an error in the callee reaches the caller's catch");
    expect_eq(kept, 42, "the caller's locals survive");
    expect_eq(ob->caught_inside(), "*inner\n", "a catch inside the callee");
    expect_eq(ob->add(20, 22), 42, "calls still work afterwards");
}

void test_context() {
    object ob = load_object(CALLEE);
    expect_eq(ob->caller(), this_object(), "previous_object");
    expect_eq(ob->how(), "call_other", "origin");
}

void test_recursion() {
    object ob = load_object(CALLEE);
    expect_eq(ob->depth(20), 20, "through call_other");
    expect_eq(ob->ping(this_object(), 10), 10, "back and forth");
}

void test_caller_destructed_meanwhile() {
    object doomed = clone_object("/data/doomed");
    expect_eq(doomed->run(), 6, "the destructed caller's code goes on");
    // A variable whose object was destructed reads as 0, which is how the test sees that run()
    // ended its own object.
    expect_eq(doomed, 0, "and it is destructed");
}

void test_bad_arguments() {
    object ob = load_object(CALLEE);
    // Declared mixed so that the wrong types pass the compiler's checks and are met by call_other
    // at run time.
    mixed x, one = 1, five = 5;
    expect_eq(catch(x = call_other(one, "add", 1, 2)),
              "*Bad argument 1 to call_other()\nExpected: string or array or object Got: 1.\n", "target");
    // The target is good here, so the complaint must be about argument 2; the next check repeats
    // it with arguments for the callee behind the bad name.
    expect_eq(catch(x = call_other(ob, five)), "*Bad argument 2 to call_other()\nExpected: string or array Got: 5.\n",
              "function name");
    expect_eq(catch(x = call_other(ob, five, 1, 2)),
              "*Bad argument 2 to call_other()\nExpected: string or array Got: 5.\n", "with arguments");
}
