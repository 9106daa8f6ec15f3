// Looking into running code and objects: call_stack, previous_object,
// variables and the variables reached by name, inherits, replaceable,
// function_profile, the memory figures and reclaim_objects.
inherit TEST_INHERIT;

#define PROBE "/data/stack_probe"
// This program's name as call_stack gives it, with the leading slash and the .c; it has to follow
// the file if that moves.
#define ME "/t/introspection.c"
// The "time to reset" of lpc.cfg.
#define RESET_TIME 1800

// The innermost n elements of each of the four call_stack forms.
private mixed *innermost(mixed *stacks, int n) {
    // map() hands n to the functional as $2. Cutting each list to n leaves out the frames below
    // the test function, which depend on what runs the tests.
    return map(stacks, (: $1[0..$2 - 1] :), n);
}

void test_call_stack_inside_call_other_catch_and_function_pointer() {
    object probe = load_object(PROBE);
    string prog = PROBE + ".c";
    // Each expected value is four parallel lists, innermost frame first: programs, objects,
    // function names and origins. A catch has a frame of its own, named CATCH, which repeats the
    // origin of the function around it.
    mixed *cases = ({
        ({ "catch", probe->from_catch(),
           ({ ({ prog, prog, prog, ME }),
              ({ probe, probe, probe, this_object() }),
              ({ "stacks", "CATCH", "from_catch", "test_call_stack_inside_call_other_catch_and_function_pointer" }),
              ({ "local", "call_other", "call_other", "call_other" }) }) }),
        // The function pointer runs in a frame of its own, entered through
        // the evaluator's frame for calls of pointers.
        ({ "function pointer", probe->from_pointer(),
           ({ ({ prog, prog, "/<function>", prog, ME }),
              ({ probe, probe, probe, probe, this_object() }),
              ({ "stacks", "<function>", "<function>", "from_pointer",
                 "test_call_stack_inside_call_other_catch_and_function_pointer" }),
              ({ "local", "functional", "function pointer", "call_other", "call_other" }) }) }),
    });
    foreach (mixed *c in cases) {
        expect_eq(innermost(c[1], sizeof(c[2][0])), c[2], c[0]);
        // The frame of this function is in both call_stack() and the expected list, hence the - 1.
        // At a depth of d here, the catch case must be d + 4 - 1 = d + 3 deep.
        expect_eq(sizeof(c[1][0]), sizeof(call_stack()) + sizeof(c[2][0]) - 1, c[0] + ": every frame below");
    }
    expect_eq(call_stack(), call_stack(0), "the default form");
    // -1 and 4 are the nearest values on either side of the accepted 0 to 3.
    foreach (int bad in ({ -1, 4, 100 }))
        expect_eq(catch(call_stack(bad)), "*First argument of call_stack() must be 0, 1, 2, or 3.\n", "" + bad);
}

void test_previous_object_arguments() {
    object probe = load_object(PROBE);
    object *chain = probe->previous(-1);
    // The probe sees this object as number 0, so its number 1 is what previous_object() gives
    // here. The last element of the chain is still found; the index one past it, and far larger
    // ones, give 0 and no error.
    mixed *cases = ({
        ({ 0, this_object() }),
        ({ 1, previous_object() }),
        ({ sizeof(chain) - 1, chain[sizeof(chain) - 1] }),
        ({ sizeof(chain), 0 }),
        ({ 49, 0 }),
        ({ 50, 0 }),
        ({ 1 << 30, 0 }),
    });
    expect_eq(chain[0], this_object(), "the direct caller first");
    expect_eq(chain[1], previous_object(), "then the caller's callers");
    foreach (mixed *c in cases) expect_eq(probe->previous(c[0]), c[1], "previous_object(" + c[0] + ")");
    // -1 asks for the whole chain, so the refused values begin at -2.
    foreach (int bad in ({ -2, -50, -(1 << 30) }))
        expect_eq(catch(probe->previous(bad)), "*Illegal negative argument to previous_object()\n", "" + bad);
}

void test_variables_with_and_without_types() {
    object ob = load_object("/data/var_probe");
    // The trailing space is part of each type text. Whole arrays are compared, so the order of the
    // rows is checked too.
    mixed *typed = ({
        ({ "base_n", "int " }), ({ "secret", "private string " }), ({ "cache", "static mapping " }),
        ({ "name", "string " }), ({ "seen", "static object * " }), ({ "ratio", "float " }),
    });
    expect_eq(variables(ob, 1), typed, "inherited first, in save order, static ones included");
    expect_eq(variables(ob), map(typed, (: $1[0] :)), "names only");
    expect_eq(variables(ob, 0), variables(ob));
    expect_eq(variables(load_object("/data/lib_a")), ({ }), "a program without variables");
}

void test_fetch_and_store_variables_by_name() {
    object ob = clone_object("/data/var_probe");
    // Name, value before, value to store. The middle column holds only for a fresh object, which
    // is why this test clones one.
    mixed *cases = ({
        ({ "base_n", 1, 42 }),
        ({ "secret", "s", "told" }),
        ({ "cache", 0, ([ "k": 1 ]) }),
        ({ "name", 0, "probe" }),
        ({ "seen", 0, ({ this_object() }) }),
        ({ "ratio", 0, 0.5 }),
    });
    foreach (mixed *c in cases) {
        expect_eq(ob->get(c[0]), c[1], c[0] + " before");
        ob->set(c[0], c[2]);
        expect_eq(ob->get(c[0]), c[2], c[0] + " after");
    }
    expect_eq(ob->query_secret(), "told", "the inherited private variable itself changed");
    // Names must match exactly: the empty string, a function's name, a trailing space and a
    // different case all fail, for reading and for storing.
    foreach (string bad in ({ "nope", "", "tick", "base_n ", "Base_n" })) {
        expect_eq(catch(ob->get(bad)), "*No variable named '" + bad + "'!\n", "fetch " + bad);
        expect_eq(catch(ob->set(bad, 1)), "*No variable named '" + bad + "'!\n", "store " + bad);
    }
    expect_eq(variables(ob, 1)[0], ({ "base_n", "int " }), "an unknown name changes nothing");
    destruct(ob);
}

void test_inherits_finds_loaded_and_older_programs() {
    object child = load_object("/data/inh_child");
    // The leading slash and the .c make no difference to the lookup, and a program does not count
    // as inheriting itself.
    mixed *cases = ({
        ({ "/data/inh_base", 1 }),
        ({ "data/inh_base.c", 1 }),
        ({ "/data/lib_a", 1 }),
        ({ "/data/plain", 0 }),
        ({ "/data/inh_child", 0 }),
        ({ "/data/never_loaded", 0 }),
    });
    // Loaded before the loop so that the 0 for /data/plain means not inherited, not merely not
    // loaded; never_loaded covers the other case.
    load_object("/data/plain");
    foreach (mixed *c in cases) expect_eq(inherits(c[0], child), c[1], c[0]);
    // The child keeps the program it was compiled with. Destructing the base gives 0, and loading
    // it again gives a newer program that differs from the child's copy, hence the 2.
    destruct(find_object("/data/inh_base"));
    expect_eq(inherits("/data/inh_base", child), 0, "not loaded: not looked for");
    load_object("/data/inh_base");
    expect_eq(inherits("/data/inh_base", child), 2, "the child has the older compilation");
    expect_eq(find_object("/data/never_loaded"), 0, "inherits loads nothing");
    // With the child gone, the next load_object compiles it against the reloaded base.
    destruct(child);
}

private string repr(mixed v) { return MASTER_FILE->repr(v); }

void test_replaceable() {
    object only = load_object("/data/only_create"), plain = load_object("/data/plain");
    // Object, list of function names to disregard, expected answer; 0 stands for leaving the list
    // out. A given list replaces the default one: only_create passes without a list but fails with
    // an empty one, where "create" counts again. An entry that is no string has no effect.
    mixed *cases = ({
        ({ only, 0, 1 }),
        ({ only, ({ }), 0 }),
        ({ only, ({ "create", 7 }), 1 }),
        ({ plain, 0, 0 }),
        ({ plain, ({ "create", "query_value" }), 0 }),
        ({ plain, ({ "query_created", "create", "query_value" }), 1 }),
        ({ load_object("/data/lib_b"), ({ }), 0 }),
        ({ load_object("/data/inh_child"), ({ }), 1 }),
    });
    // An empty array is true in LPC, so ({ }) is passed on as a list and only 0 takes the short
    // call.
    foreach (mixed *c in cases)
        expect_eq(c[1] ? replaceable(c[0], c[1]) : replaceable(c[0]), c[2], file_name(c[0]) + " " + repr(c[1]));
}

// The profile entry of function `name`.
private mapping profile_of(object ob, string name) {
    foreach (mapping m in function_profile(ob))
        if (m["name"] == name) return m;
    return 0;
}

void test_function_profile_counts_calls() {
    object ob = load_object("/data/var_probe");
    // The object is shared with other tests and may have been ticked already, so only the
    // difference counts: 5 calls from the loop and 1 through call_other make 6.
    mapping before = profile_of(ob, "tick"), after;
    for (int i = 0; i < 5; i++) ob->tick();
    call_other(ob, "tick");
    after = profile_of(ob, "tick");
    expect_eq(after["calls"] - before["calls"], 6, "calls");
    expect_true(after["self"] >= 0 && after["children"] >= 0, "times");
    // Sorted because a mapping's keys come in no fixed order.
    expect_eq(sort_array(keys(after), 1), ({ "calls", "children", "name", "self" }));
    expect_eq(sort_array(map(function_profile(ob), (: $1["name"] :)), 1),
              ({ "#global_init#", "get", "set", "tick" }), "the functions the program defines itself");
    expect_eq(sizeof(function_profile()), sizeof(function_profile(this_object())), "the current object by default");
}

void test_memory_of_shared_and_self_containing_values() {
    // The empty clone is the baseline: subtracting its size leaves only what the held values add.
    object empty = clone_object("/data/mem_probe"), full = clone_object("/data/mem_probe");
    mixed *loop = ({ 0 });
    mapping m = ([ "k": loop ]);
    mixed *pair = ({ 1, 2 });
    // Closes a circle, loop to m and back to loop, so the size count can end only by noticing
    // values it has already visited.
    loop[0] = m;
    // ({ m }): 4 + 8; m: 16 + 20 + "k" (2); loop itself again: nothing.
    // pair: 4 + 2 * 8, counted once for the object, once per variable.
    full->hold(loop, pair);
    expect_eq(memory_info(full) - memory_info(empty), 50 + 20, "each value once per object");
    // The new outer array adds 4 + 2 * 8 = 20 to the 50 and 20 from before. pair is reached
    // through both variables but counted once for the object.
    full->hold(({ loop, pair }), pair);
    expect_eq(memory_info(full) - memory_info(empty), 20 + 50 + 20, "shared parts once");
    full->hold(loop, pair);
    expect_eq(memory_summary()["data/mem_probe.c"], ([ "held": 50, "other": 20 ]), "per variable, over all clones");
    // Four elements take 4 + 4 * 8 = 36, and "abc" adds 3 + 1 once although it is there twice: 40.
    // The buffer is its 5 bytes plus 11.
    full->hold(({ "abc", "abc", 1.5, this_object() }), allocate_buffer(5));
    expect_eq(memory_summary()["data/mem_probe.c"], ([ "held": 4 + 32 + 4, "other": 5 + 11 ]),
              "a string once, numbers and objects nothing");
    expect_eq(catch(memory_info(0)), "*Bad argument 1 to memory_info()\nExpected: object Got: 0.\n");
    expect_true(memory_info() > memory_info(load_object("/data/mem_probe")), "the driver's total");
    destruct(empty);
    destruct(full);
}

void test_reclaim_objects_drops_destructed_references() {
    object holder = clone_object("/data/holder"), doomed = clone_object("/data/plain");
    mixed deep = ({ doomed }), too_deep;
    mapping table;
    // A variable's value is level 1: 24 arrays around the object put it at
    // level 25, which is walked; 25 arrays put it beyond.
    for (int i = 0; i < 23; i++) deep = ({ deep });
    too_deep = ({ deep });
    holder->hold(doomed, deep, too_deep);
    // Clears whatever earlier tests left behind; the second call must then find nothing, so the
    // count after the destruct comes from doomed alone.
    reclaim_objects();
    expect_eq(reclaim_objects(), 0, "nothing to drop");
    destruct(doomed);
    // list: 2, table: a key and a value, the bound argument, deep: 1 (not
    // the one in too_deep).
    expect_eq(reclaim_objects(), 6);
    expect_eq(holder->query("list"), ({ 0, ({ 0, 1 }) }));
    // An entry whose key was destructed disappears, while one whose value was destructed keeps its
    // key and reads as undefined. That leaves only "kept".
    table = holder->query("table");
    expect_eq(({ sizeof(table), keys(table), undefinedp(table["kept"]) }), ({ 1, ({ "kept" }), 1 }));
    for (int i = 0; i < 100; i++) table[i] = i;
    expect_eq(sizeof(table), 101, "the mapping grows normally after the removal");
    expect_eq(evaluate(holder->query("bound")), 0, "the bound argument");
    destruct(holder);
}

void test_set_reset() {
    object ob = clone_object("/data/plain");
    int t = RESET_TIME, next;
    set_reset(ob, 100);
    // The pattern has to match the dump's spacing exactly, including the two spaces before the
    // colon, or next is left unset.
    sscanf(debug_info(0, ob), "%*snext_reset  : %d\n", next);
    expect_eq(next, time() + 100, "now plus the delay");
    set_reset(ob);
    // If this found no match, next would keep the earlier time plus 100, which is below the lower
    // limit of 1800 / 2 = 900 seconds, so the check would still fail.
    sscanf(debug_info(0, ob), "%*snext_reset  : %d\n", next);
    expect_true(next >= time() + t / 2 && next < time() + t, "within the second half of the reset time");
    destruct(ob);
}
