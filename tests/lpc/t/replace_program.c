// replace_program: what it accepts, that nothing changes during the
// evaluation that asked, and the change at the backend's next cycle.
inherit TEST_INHERIT;

void test_refusals() {
    object ob = clone_object("/data/replacer");
    mixed *cases = ({
        ({ "/data/rp_nowhere", "*program to replace the current with has to be inherited\n" }),
        ({ "/data/plain", "*program to replace the current with has to be inherited\n" }),
    });
    // try_replace() hands back the error text, or 0 when the request is accepted.
    foreach (mixed *c in cases) expect_eq(ob->try_replace(c[0]), c[1], c[0]);
    // Called without an object, because here the simul_efun object itself has to make the request.
    expect_eq(simul_replace(), "*replace_program on simul_efun object\n");
    destruct(ob);
}

void test_accepted_forms_change_nothing_yet() {
    object ob = clone_object("/data/replacer");
    // A leading slash and the ".c" are both optional; the three names mean the same inherited
    // program.
    foreach (string name in ({ "/data/rp_base", "data/rp_base.c", "data/rp_base" }))
        expect_eq(ob->try_replace(name), 0, name);
    expect_eq(ob->which(), "replacer", "the object runs its own program until the next cycle");
    destruct(ob);
}

void test_a_live_closure_blocks_it() {
    object ob = clone_object("/data/closure_holder");
    expect_eq(ob->try_replace(), "*cannot replace a program with function references.\n");
    ob->drop();
    // The blueprint shares the program with its clone, so its closure blocks the replacement too
    // and must be dropped as well.
    load_object("/data/closure_holder")->drop();
    expect_eq(ob->try_replace(), 0, "once the closures of the clone and the blueprint are gone");
    destruct(ob);
}

void test_replaced_at_the_next_cycle() {
    object ob = clone_object("/data/replacer"), p = clone_object("/data/shadowed");
    object sh = clone_object("/data/replacing_shadow");
    ob->set_x("moved");
    expect_eq(ob->try_replace("/data/rp_base"), 0);
    sh->start(p);
    expect_eq(sh->try_replace("/data/rp_base"), 0);
    expect_eq(({ ob->which(), query_shadowing(sh) }), ({ "replacer", p }), "nothing changes yet");
    // The change comes after this evaluation has ended, so the objects are handed to a checker and
    // must not be destructed here.
    clone_object("/data/rp_checker")->start(ob, sh, p);
}
