// Destruction of an object with an inventory: move_or_destruct and its rules.
inherit TEST_INHERIT;

void test_move_or_destruct() {
    object outer = clone_object("/data/container"), box = clone_object("/data/container");
    object mover = clone_object("/data/mover"), stayer = clone_object("/data/stayer");
    object lone, m;
    box->go(outer);
    mover->go(box);
    stayer->go(box);
    destruct(box);
    expect_eq(environment(mover), outer, "a mover goes to the environment");
    expect_eq(stayer, 0, "an object without move_or_destruct is destructed");

    lone = clone_object("/data/container");
    m = clone_object("/data/mover");
    m->go(lone);
    destruct(lone);
    expect_eq(m, 0, "a mover that is given no destination and stays is destructed");
    destruct(mover);
    destruct(outer);
}

// Kept in globals: a destruction clears the references on the value stack
// before it can fail.
object box, bad, victim;

void test_move_or_destruct_may_destruct_only_itself() {
    box = clone_object("/data/container");
    bad = clone_object("/data/bad_mover");
    victim = clone_object("/data/stayer");
    bad->set_victim(victim);
    bad->go(box);
    expect_eq(catch(destruct(box)), "*Only this_object() can be destructed from move_or_destruct.\n");
    expect_true(objectp(victim), "the other object survives");
    expect_true(objectp(box), "the destruction did not happen");
    bad->set_victim(bad);
    destruct(box);
    expect_eq(({ box, bad }), ({ 0, 0 }), "destructing itself is allowed");
    destruct(victim);
}

void test_nested_containers() {
    object outer = clone_object("/data/container"), inner = clone_object("/data/container");
    object thing = clone_object("/data/stayer");
    inner->go(outer);
    thing->go(inner);
    destruct(outer);
    expect_eq(({ outer, inner, thing }), ({ 0, 0, 0 }), "everything inside goes");
    inner = clone_object("/data/container");
    expect_eq(catch(inner->go(inner)), "*Can't move object inside itself.\n");
    destruct(inner);
}

// A container that destructs itself from its move_or_destruct takes the
// objects inside it along, although they cannot move.
void test_container_destructing_itself_in_move_or_destruct() {
    object outer = clone_object("/data/container"), inner = clone_object("/data/self_destructor");
    object thing = clone_object("/data/stayer");
    inner->go(outer);
    thing->go(inner);
    destruct(outer);
    expect_eq(({ outer, inner, thing }), ({ 0, 0, 0 }));
}
