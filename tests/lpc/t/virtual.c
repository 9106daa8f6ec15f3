// Virtual objects supplied by the master's compile_object.
inherit TEST_INHERIT;

void test_load_virtual() {
    object v = load_object("/virtual/room");
    expect_eq(file_name(v), "/virtual/room", "it takes the requested name");
    expect_eq(v->query_where(), "/virtual/room", "compile_object got the name with a slash");
    // The object counts as a clone although it was loaded under a plain name without a number.
    expect_eq(({ virtualp(v), clonep(v) }), ({ 1, 1 }));
    // The missing slash and the .c suffix lead to the same name, so the loaded object is returned.
    expect_eq(load_object("virtual/room.c"), v, "found by name afterwards");
    expect_eq(load_object("/virtual_not/room"), 0, "compile_object gives nothing");
}

void test_clone_virtual() {
    object v = load_object("/virtual/hall"), c = clone_object("/virtual/hall");
    expect_true(objectp(c), "a clone");
    expect_true(c != v, "of a virtual object that is referred to: a new one");
    expect_true(has_text(file_name(c), "/virtual/hall#"), file_name(c));
    expect_eq(virtualp(c), 1);
    // A name with a clone number cannot serve as the blueprint of another clone.
    expect_eq(catch(clone_object(file_name(c))), "*Cannot clone from a clone\n");
    destruct(c);
}
