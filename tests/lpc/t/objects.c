// Loading, names, cloning, destruction and finding objects.
inherit TEST_INHERIT;

void test_names_normalise() {
    object a = load_object("data/plain.c");
    expect_eq(load_object("/data/plain"), a, "/data/plain");
    expect_eq(load_object("//data/plain.c"), a, "//data/plain.c");
    expect_eq(find_object("data/plain"), a, "find_object");
    expect_eq(file_name(a), "/data/plain");
    // Doubled slashes are refused inside a name, although the leading pair in "//data/plain.c" was
    // accepted above.
    foreach (string bad in ({ "data//plain", "/data/plain//x.c" }))
        expect_eq(catch(load_object(bad)),
                  "*Filenames with consecutive /'s in them aren't allowed (" + bad + ").\n", bad);
}

void test_long_names_are_refused() {
    string name = "/data/";
    // Twenty rounds of ten characters after "/data/" make a name of 206 characters. Loading it
    // raises an error, while looking it up merely finds nothing.
    for (int i = 0; i < 20; i++) name += "abcdefghij";
    expect_eq(catch(load_object(name)), "*Filename too long (" + name[1..] + ").\n", "loading");
    expect_eq(find_object(name), 0, "looking up");
}

void test_inherit_errors() {
    mixed *cases = ({
        ({ "/data/self_inherit", "*Illegal to inherit self.\n" }),
        ({ "/data/missing_inherit", "*Inherited file '/data/nowhere' does not exist!\n" }),
    });
    foreach (mixed *c in cases) {
        expect_eq(catch(load_object(c[0])), c[1], c[0]);
        // A failed load must not leave a half-made object that can be found under the name.
        expect_eq(find_object(c[0]), 0, c[0] + " left behind");
    }
}

// The number after the "#" of a clone's name.
private int clone_number(object ob) {
    // Digits are read from the right until the "#", so ob must be a clone. For a name ending in
    // "#42", n becomes 2 and then 2 + 4 * 10 = 42.
    string name = file_name(ob);
    int i = sizeof(name) - 1, n = 0, scale = 1;
    for (; name[i] != '#'; i--, scale *= 10) n += (name[i] - '0') * scale;
    return n;
}

void test_clone_numbering() {
    // The three clones are made back to back because the counter is shared by all programs. Any
    // clone made in between would break the n + 1 and n + 2 below.
    object a = clone_object("/data/plain"), b = clone_object("/data/other"), c = clone_object("/data/plain");
    int n = clone_number(a);
    expect_eq(({ clone_number(b), clone_number(c) }), ({ n + 1, n + 2 }), "numbers are global");
    expect_eq(file_name(c), "/data/plain#" + (n + 2));
    expect_eq(({ clonep(a), clonep(load_object("/data/plain")) }), ({ 1, 0 }), "clonep");
    expect_eq(catch(clone_object(file_name(a))), "*Cannot clone from a clone\n");
    expect_eq(clone_object("/data/plain", 42)->query_value(), 42, "create gets the arguments");
    foreach (object ob in ({ a, b, c })) destruct(ob);
    expect_eq(a, 0, "a destructed object reads as 0");
}

void test_create_that_destructs_itself() {
    // The object is already gone when create returns, so the caller gets 0 and no error.
    expect_eq(clone_object("/data/self_destruct"), 0, "clone_object");
    expect_eq(load_object("/data/self_destruct"), 0, "load_object");
    expect_eq(find_object("/data/self_destruct"), 0, "find_object");
}

void test_missing_file() {
    expect_eq(load_object("/data/does_not_exist"), 0);
    expect_eq(clone_object("/data/does_not_exist"), 0);
    // Loading and cloning a missing file give 0, but a call to it by name raises an error.
    expect_eq(catch(call_other("/data/does_not_exist", "f")), "*call_other() couldn't find object\n");
}

void test_children_and_find_object() {
    object blue = load_object("/data/other"), c1 = clone_object("/data/other"), c2 = clone_object("/data/other");
    object *kids = children("/data/other.c");
    // The count holds only while no other clones of this program are alive, which is why
    // test_clone_numbering destructs its own.
    expect_eq(sizeof(kids), 3, "blueprint and two clones");
    foreach (object ob in ({ blue, c1, c2 })) expect_true(contains(kids, ob), file_name(ob));
    expect_eq(find_object(file_name(c1)), c1, "a clone by name");
    expect_eq(children("data//other"), ({ }), "a name with // gives nothing");
    destruct(c1);
    destruct(c2);
}

void test_master_and_this_object() {
    expect_eq(file_name(master()), MASTER_FILE);
    // __FILE__ leads back to the running object, so this test has to run in the blueprint and not
    // in a clone.
    expect_eq(this_object(), load_object(__FILE__));
}
