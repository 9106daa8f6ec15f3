// Shadows: placement on top of the chain, routing of calls, the checks made
// before a shadow is accepted, and destruction of the chain.
inherit TEST_INHERIT;

void test_chain_and_routing() {
    object p = clone_object("/data/shadowed"), q = clone_object("/data/shadow_q"), r = clone_object("/data/shadow_r");
    expect_eq(q->start(p), p, "the first shadow lies on the object");
    expect_eq(r->start(p), q, "a new shadow goes on top and gets the old top");
    // shadow(ob, 0) looks up the chain and query_shadowing looks down it. With r over q over p,
    // asking upwards gives q, r, 0 and asking downwards gives 0, p, q, where 0 marks the end.
    expect_eq(({ shadow(p, 0), shadow(q, 0), shadow(r, 0) }), ({ q, r, 0 }), "shadow(ob, 0)");
    expect_eq(({ query_shadowing(p), query_shadowing(q), query_shadowing(r) }), ({ 0, p, q }), "query_shadowing");
    expect_eq(p->who(), "R", "from outside the top shadow answers");
    // Both calls are handed p, yet they get the answer of the next object down from the asking
    // shadow. If they were routed to the top again, R would get its own answer back.
    expect_eq(r->r_ask(p), "Q", "from R the shadow below it");
    expect_eq(q->q_ask(p), "P", "from Q the object itself");
    expect_eq(p->deep(), "Q", "a shadow lacking the function passes the call down");
    destruct(p);
    expect_eq(({ p, q, r }), ({ 0, 0, 0 }), "destructing the object destructs its shadows");
}

void test_shadow_checks() {
    object p = clone_object("/data/shadowed"), q = clone_object("/data/shadow_q");
    object r = clone_object("/data/shadow_r"), n = clone_object("/data/shadow_nomask");
    mixed *cases;
    q->start(p);
    // q already lies on p, so it serves both as a shadow that is busy and as a target that is
    // refused. r is still free, which lets its cases get as far as the checks on the target.
    cases = ({
        ({ r, r, "*shadow: Can't shadow self\n" }),
        ({ q, r, "*shadow: Already shadowing.\n" }),
        ({ r, master(), "*shadow: cannot shadow the master object.\n" }),
        ({ r, q, "*shadow: Can't shadow a shadow.\n" }),
        ({ n, p, "*Illegal to shadow 'nomask' function \"fixed\".\n" }),
    });
    foreach (mixed *c in cases) expect_eq(c[0]->try_shadow(c[1]), c[2], c[2]);
    // The refusal depends on the caller here: r is free, but p has q on top of it.
    expect_eq(p->p_try_shadow(r), "*shadow: Can't shadow when shadowed.\n");
    expect_eq(shadow(p, 0), q, "the refusals changed nothing");
    // q is not in the list because it goes with p.
    foreach (object ob in ({ p, r, n })) destruct(ob);
}

void test_shadow_inside_another_object() {
    object p = clone_object("/data/shadowed"), m = clone_object("/data/shadow_mover");
    object box = clone_object("/data/container");
    m->go(box);
    expect_eq(m->try_shadow(p), "*shadow: The shadow must not reside inside another object.\n");
    destruct(box);
    destruct(p);
}

void test_a_shadow_cannot_be_moved() {
    object p = clone_object("/data/shadowed"), m = clone_object("/data/shadow_mover");
    object box = clone_object("/data/container");
    m->start(p);
    // catch hands back the error text and the test goes on with m still lying on p, which is why
    // destructing p takes m along.
    expect_eq(catch(m->go(box)), "*Can't move an object that is shadowing.\n");
    destruct(p);
    expect_eq(m, 0, "the shadow went with the object");
    destruct(box);
}

void test_remove_shadow() {
    object p = clone_object("/data/shadowed"), q = clone_object("/data/shadow_q"), r = clone_object("/data/shadow_r");
    q->start(p);
    r->start(p);
    // Taking q out joins its neighbours, so the chain p, q, r becomes p, r.
    expect_eq(remove_shadow(q), 1, "a shadow in the middle");
    expect_eq(({ query_shadowing(r), shadow(p, 0), query_shadowing(q) }), ({ p, r, 0 }), "r now lies on p");
    expect_eq(remove_shadow(q), 0, "q shadows nothing any more");
    expect_eq(p->who(), "R");
    // q has left the chain and has to be destructed by itself, while r still lies on p and goes
    // with it.
    foreach (object ob in ({ p, q })) destruct(ob);
    expect_eq(r, 0);
}
