// call_other in its forms, visibility of static and private functions, and
// call origins.
inherit TEST_INHERIT;

void test_static_and_private() {
    object ob = clone_object("/data/statics");
    expect_eq(ob->query_created_statically(), 1, "the driver calls a static create");
    // hidden() and secret() return 1 and 2 when they are reached, as the calls from inside show,
    // so 0 means that the call did not get through.
    expect_eq(ob->hidden(), 0, "static from another object");
    expect_true(undefinedp(ob->hidden()), "the result is undefined");
    expect_eq(ob->secret(), 0, "private from another object");
    expect_eq(ob->call_hidden_myself(), 1, "static from itself");
    expect_eq(ob->call_secret_myself(), 2, "private from itself");
    destruct(ob);
}

void test_missing_function() {
    object ob = load_object("/data/plain");
    expect_eq(call_other(ob, "no_such_function"), 0);
    expect_true(undefinedp(ob->no_such_function()), "undefined");
    expect_eq(function_exists("query_value", ob), "/data/plain");
    expect_eq(function_exists("no_such_function", ob), 0);
    expect_eq(function_exists("hidden", load_object("/data/statics")), 0, "static is not found");
    expect_eq(function_exists("hidden", load_object("/data/statics"), 1), "/data/statics", "unless asked");
}

void test_call_other_forms() {
    object ob = load_object("/data/plain");
    expect_eq(call_other("/data/plain", "query_value"), ob->query_value(), "by name");
    expect_eq(call_other(ob, ({ "query_value" })), ob->query_value(), "function as array");
    // The array form takes the function name from the first element, so a number there is an error
    // and not a missing function.
    expect_eq(catch(call_other(ob, ({ 1 }))), "*call_other: 1st elem of array for arg 2 must be a string\n");
    // Each target has its place in the result: one that cannot be loaded gives 0 there and does
    // not stop the call to the next.
    expect_eq(({ ob, "/data/does_not_exist", "/data/other" })->query_name(), ({ 0, 0, "other" }),
              "an array with an unloadable name in the middle");
    expect_eq(({ ob, ob })->query_value(), ({ ob->query_value(), ob->query_value() }), "array of targets");
}

void test_origins() {
    object ob = clone_object("/data/origins");
    expect_eq(ob->query_create_origin(), "driver", "create");
    expect_eq(ob->get_origin(), "call_other", "call_other");
    expect_eq(ob->local_origin(), "local", "local call");
    expect_eq(simul_origin(), "simul", "simul_efun");
    // The pointer is made in ob but evaluated here; the origin follows the kind of pointer, not
    // the object that evaluates it.
    expect_eq(evaluate(ob->local_pointer()), "local", "a pointer to a local function runs as a local call");
    expect_eq(evaluate(ob->functional()), "functional", "a functional");
    destruct(ob);
}

void test_simul_efuns() {
    expect_eq(simul_twice("ab"), "abab");
    // The digits show the order of the arguments: 3 * 10 + 4 = 34, while swapped ones would give
    // 43.
    expect_eq(simul_args(3, 4), 34);
}

// Destructing the simul_efun object loads a new copy at once; the compiled
// calls keep working through the numbers they were given.
void test_simul_efun_reload() {
    object old = find_object("/secure/simul_efun");
    destruct(old);
    expect_true(objectp(find_object("/secure/simul_efun")), "a new copy");
    // This call was compiled before the old copy was destructed, so it has to find its function in
    // the new one.
    expect_eq(simul_twice("xy"), "xyxy");
}

void test_destructed_caller_calls_nothing() {
    object c = clone_object("/data/caller"), top = clone_object("/data/lib_top");
    expect_eq(c->destruct_then_call(top, "bump"), 0, "the call yields 0");
    // top is a fresh clone, so its first bump() gives 11; an earlier call that had got through
    // would show in the number.
    expect_eq(top->bump(), 11, "and nothing was called");
    destruct(top);
}

// The number that follows `label` in the cache_stats() text.
private int cache_count(string label) {
    string s = cache_stats();
    // The search moves a window as long as the label along the text until the two match. The label
    // must occur in the text, as nothing else ends that loop.
    int i = 0, n = 0, len = sizeof(label);
    while (s[i..i + len - 1] != label) i++;
    // Steps over the label and the blanks that pad the number; the next loop then builds the value
    // digit by digit, so "42" gives 4, then 4 * 10 + 2.
    for (i += len; s[i] == ' '; i++);
    for (; s[i] >= '0' && s[i] <= '9'; i++) n = n * 10 + s[i] - '0';
    return n;
}

void test_cache_counts_a_missing_function() {
    object ob = clone_object("/data/plain");
    // The leading newline ties each label to the start of a line, so the same words further along
    // a line do not match.
    int used = cache_count("\nslots used:"), coll = cache_count("\ncollisions:"), hits;
    ob->a_function_nobody_defines();
    // The new entry takes a free slot or pushes out another entry, depending on where it falls, so
    // only the sum of both counts is sure to rise by 1.
    expect_eq(cache_count("\nslots used:") + cache_count("\ncollisions:"), used + coll + 1, "a miss fills one slot");
    // Read after the first call, so that the one hit counted is that of the second call with the
    // same name.
    hits = cache_count("\ncache hits:");
    ob->a_function_nobody_defines();
    expect_eq(cache_count("\ncache hits:"), hits + 1, "the absence is remembered");
    destruct(ob);
}
