// The object and driver efuns: callers, inherit listings, function_exists,
// functions, reload_object, living names, types, sizes and the
// configuration.
inherit TEST_INHERIT;

// Clone a relays a call to clone b, so inside b the chain of callers runs a, then this object.
// Level 0 therefore gives a, level 1 gives this object, and level 50, past the end, gives 0.
void test_previous_object() {
    object a = clone_object("/data/caller"), b = clone_object("/data/caller");
    expect_eq(a->who_called(), this_object(), "previous_object()");
    expect_eq(a->relay(b, "who_called", 0), a, "through another object");
    expect_eq(a->relay(b, "callers", 1), ({ this_object() }), "previous_object(1)");
    expect_eq(a->relay(b, "callers", 50), ({ 0 }), "previous_object(50)");
    // Only the first two entries are compared, because the rest of the chain depends on how the
    // test itself was called.
    expect_eq(a->relay(b, "all_callers", 0)[0..1], ({ a, this_object() }), "all_previous_objects()");
    expect_eq(catch(previous_object(-2)), "*Illegal negative argument to previous_object()\n");
    destruct(a);
    destruct(b);
}

void test_inherit_lists_and_function_exists() {
    object top = load_object("/data/lib_top");
    expect_eq(inherit_list(top), ({ "/data/lib_b.c", "/data/lib_c.c" }));
    // /data/lib_a is not a direct parent, so it shows up in the deep list alone, after the direct
    // parents and just once.
    expect_eq(deep_inherit_list(top), ({ "/data/lib_b.c", "/data/lib_c.c", "/data/lib_a.c" }));
    expect_eq(inherit_list(load_object("/data/lib_a")), ({ }));
    // function_exists names the defining program without the .c suffix that the inherit lists
    // carry.
    expect_eq(({ function_exists("from_a", top), function_exists("from_b", top), function_exists("bump", top) }),
              ({ "/data/lib_a", "/data/lib_b", "/data/lib_top" }), "the defining program");
    expect_eq(function_exists("hidden_top", top), 0, "static");
    // The third argument asks for hidden functions as well, so the 0 here is due to the name and
    // not to a modifier.
    expect_eq(function_exists("#global_init#", top, 1), 0, "never names beginning with #");
    expect_eq(top->from_a() + top->from_b() + top->from_c(), "abc", "inherited functions by call_other");
}

void test_functions() {
    string *names = functions(load_object("/data/lib_top"));
    // hidden_top belongs in this list even though function_exists gives 0 for it.
    foreach (string f in ({ "from_a", "from_b", "from_c", "bump", "create", "hidden_top" }))
        expect_true(contains(names, f), f);
    expect_true(!contains(names, "#global_init#"), "the initialiser is left out");
    expect_eq(functions(load_object("/data/lib_c"), 1)[0][0..1], ({ "from_c", 0 }), "name and argument count");
}

void test_reload_object() {
    object ob = clone_object("/data/lib_top");
    // Two calls giving 11 and 12 show that the counter starts at 10 and is kept between calls.
    // Without the reset, the call after reload_object would return 13.
    expect_eq(({ ob->bump(), ob->bump() }), ({ 11, 12 }));
    reload_object(ob);
    expect_eq(ob->bump(), 11, "variables reset and create run again");
    destruct(ob);
}

void test_living_names() {
    object a = clone_object("/data/living_thing");
    a->name_me("zed");
    expect_eq(find_living("zed"), 0, "only objects with commands enabled are found");
    expect_eq(living(a), 0);
    destruct(a);
}

void test_types_and_sizes() {
    // A row holds a value, its type name and its sizeof. A mapping counts pairs, so six numbers
    // give 3, while ints, floats and objects have size 0.
    mixed *cases = ({
        ({ 0, "int", 0 }), ({ 1.5, "float", 0 }), ({ "abc", "string", 3 }), ({ ({ 1, 2 }), "array", 2 }),
        ({ ([ 1: 2, 3: 4, 5: 6 ]), "mapping", 3 }), ({ this_object(), "object", 0 }),
    });
    foreach (mixed *c in cases) {
        expect_eq(typeof(c[0]), c[1], c[1]);
        expect_eq(sizeof(c[0]), c[2], "sizeof " + c[1]);
    }
    expect_eq(({ intp(1), floatp(1.0), stringp(""), pointerp(({})), objectp(this_object()), mapp(([])) }),
              ({ 1, 1, 1, 1, 1, 1 }), "the type tests");
    // A plain 0 is an int, so it is neither a string nor an object here.
    expect_eq(({ intp(""), stringp(0), pointerp(([])), objectp(0), mapp(({})), floatp(1) }), ({ 0, 0, 0, 0, 0, 0 }));
    // A literal 0 is a defined value, whereas looking up a missing key gives a 0 that is marked
    // undefined.
    expect_eq(({ undefinedp(0), undefinedp(([])[1]), nullp("") }), ({ 0, 1, 0 }), "undefinedp");
}

void test_driver_efuns() {
    int r;
    expect_eq(get_config(14 + 5), 200, "a fixed entry");
    expect_eq(get_config(0), "Orvex Tests", "the mud name");
    expect_eq(catch(get_config(36)), "*Bad argument to get_config()\n");
    expect_eq(catch(get_config(-1)), "*Bad argument to get_config()\n");
    expect_true(time() > 1000000000, "time");
    for (int i = 0; i < 50; i++) {
        r = random(3);
        // The comparison is made for a value outside 0 to 2 and cannot succeed, as an int never
        // equals this string.
        if (r < 0 || r > 2) expect_eq(r, "0, 1 or 2", "random");
    }
    expect_eq(({ random(0), random(-5), random(1) }), ({ 0, 0, 0 }), "random of n <= 1");
    expect_true(clonep(clone_object("/data/lib_c")), "clonep");
    expect_eq(({ clonep(0), clonep("x"), virtualp(this_object()) }), ({ 0, 0, 0 }));
}

void test_cache_stats_text() {
    string s = cache_stats();
    // Both sides are cut to 44 characters: the title line takes 27 with its newline, which leaves
    // 17 dashes, so the full length of the ruler is not checked.
    expect_eq(s[0..43], "Function cache information\n-------------------------------\n"[0..43]);
    expect_true(has_text(s, "cache size:            2048\n"), "the cache size line");
}
