// Heart beats: intervals, and changes to the table while a cycle runs it.
// Each test hands a judge its probes; the judge checks them after a number
// of heart-beat cycles.
inherit TEST_INHERIT;

#define PROBE "/data/hb_probe"
#define JUDGE "/data/hb_judge"

void test_query_and_set() {
    object p = clone_object(PROBE);
    expect_eq(query_heart_beat(p), 0, "none yet");
    p->start(4);
    expect_eq(query_heart_beat(p), 4);
    p->start(-5);
    expect_eq(query_heart_beat(p), 4, "a negative interval changes nothing once on");
    expect_true(contains(heart_beats(), p), "listed in heart_beats()");
    p->start(0);
    expect_eq(query_heart_beat(p), 0, "switched off");
    expect_eq(contains(heart_beats(), p), 0, "no longer listed");
    p->start(-5);
    expect_eq(query_heart_beat(p), 1, "a negative interval switching on counts as 1");
    destruct(p);
    expect_eq(query_heart_beat(), 0, "the test object has none");
}

void test_interval_three_beats_every_third_cycle() {
    object judge = clone_object(JUDGE), p = clone_object(PROBE);
    judge->watch(7, ({ p }), ({ 2 }));
    p->set_clock(judge);
    p->start(3);
    judge->expect_seen(p, ({ 3, 6 }));
}

void test_switching_itself_off_skips_no_one() {
    object judge = clone_object(JUDGE);
    object a = clone_object(PROBE), b = clone_object(PROBE), c = clone_object(PROBE);
    judge->watch(3, ({ a, b, c }), ({ 3, 1, 3 }));
    b->set_action("off", 0);
    foreach (object p in ({ a, b, c })) p->start(1);
}

void test_destructing_the_next_entry() {
    object judge = clone_object(JUDGE);
    object a = clone_object(PROBE), b = clone_object(PROBE), c = clone_object(PROBE), d = clone_object(PROBE);
    judge->watch(3, ({ a, b, c, d }), ({ 3, 3, -1, 3 }));
    b->set_action("destruct", c);
    foreach (object p in ({ a, b, c, d })) p->start(1);
}

void test_failing_heart_beat_is_switched_off() {
    object judge = clone_object(JUDGE), bad = clone_object(PROBE);
    // The failure cuts its cycle short; starting last keeps that from
    // touching the other tests' probes.
    judge->watch(3, ({ bad }), ({ 1 }));
    bad->set_action("fail", 0);
    judge->start_late(bad, 1);
    judge->expect_off(bad);
}
