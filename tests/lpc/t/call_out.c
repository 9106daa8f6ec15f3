// Call-outs: handles, remaining times, removal, the listing, and the order
// and arguments of the ones that run.
inherit TEST_INHERIT;

#define PROBE "/data/co_probe"

// Target for call-outs that are removed before they are due; only its name and its pointer matter.
void never() { }

void test_find_and_remove() {
    int h = call_out("never", 100);
    expect_true(h > 0, "handle");
    expect_eq(find_call_out(h), 100, "by handle");
    expect_eq(find_call_out("never"), 100, "by name");
    // Look-up and removal both report the seconds left, here still the full delay. -1 means that
    // nothing was found, which keeps it apart from a time of 0.
    expect_eq(remove_call_out("never"), 100, "the remaining time");
    expect_eq(find_call_out(h), -1, "gone by handle");
    expect_eq(find_call_out("never"), -1, "gone by name");
    expect_eq(remove_call_out("never"), -1, "removed twice");
    h = call_out("never", 30);
    expect_eq(remove_call_out(h), 30, "removed by handle");
    expect_eq(remove_call_out(h), -1, "and only once");
    expect_eq(find_call_out("not made"), -1);
}

void test_out_of_range_arguments() {
    // The remaining time is read once and used for the later comparisons, because it need not
    // equal the delay that was asked for.
    int h = call_out("never", 0x7fffffff), left = find_call_out(h);
    expect_true(h > 0, "a handle for the longest delay");
    // Up to 511 seconds may be missing from the longest delay.
    expect_true(left > 0x7fffffff - 512, "its remaining time: " + left);
    expect_eq(find_call_out("never"), left);
    // Handles are positive, so none of these can name a call-out. The last value is the lowest
    // 32-bit integer, -2147483648.
    foreach (int bad in ({ -1, 0, -513, -0x7fffffff - 1 })) {
        expect_eq(find_call_out(bad), -1, "find_call_out(" + bad + ")");
        expect_eq(remove_call_out(bad), -1, "remove_call_out(" + bad + ")");
    }
    // The real call-out goes last, which shows that the bad handles did not touch it.
    expect_eq(remove_call_out(h), left);
}

void test_remove_all_of_this_object() {
    call_out("never", 10);
    call_out("never", 20);
    // Without an argument every call-out of this object goes, and the result is 0 instead of a
    // remaining time.
    expect_eq(remove_call_out(), 0);
    expect_eq(find_call_out("never"), -1);
}

void test_call_out_info() {
    object p = clone_object(PROBE);
    // An entry is a function name, a delay and then the arguments for the call.
    int *h = p->schedule(({ ({ "ran", 50, 1, 2 }), ({ "gone", 70 }) }));
    mixed *mine = ({ });
    // The listing covers all objects, so only the entries owned by p, their element 0, are
    // collected.
    foreach (mixed *e in call_out_info())
        if (e[0] == p) mine += ({ e });
    expect_eq(sizeof(mine), 2, "both listed");
    expect_true(contains(mine, ({ p, "ran", 50 })), "name and remaining time");
    expect_true(contains(mine, ({ p, "gone", 70 })));
    destruct(p);
    // An owner of 0 is allowed only for a pointer: ({ 0, "<function>", 5 }) passes, ({ 0, "ran",
    // 50 }) fails.
    foreach (mixed *e in call_out_info())
        expect_true(e[0] != 0 || e[1] == "<function>", "no call-out by name of a destructed object is listed");
}

void test_destructed_object_makes_no_call_out() {
    object p = clone_object(PROBE);
    expect_eq(p->call_out_after_destruct(), 0);
}

void test_short_delays_run_after_one_second_in_order() {
    object p = clone_object(PROBE);
    // Delays 0 and -5 count as 1, so the first three fall due together and run in the order they
    // were made; "a" and "b" follow a second later.
    p->schedule(({ ({ "ran", 0, "zero" }), ({ "ran", -5, "negative" }), ({ "ran", 1, "one" }),
                   ({ "ran", 2, "a" }), ({ "ran", 2, "b" }) }));
    // Call-outs run only after this function has returned, so the expected list is handed to the
    // probe instead of being compared here.
    p->judge_later(4, ({ "zero", "negative", "one", "a", "b" }), 1);
}

void test_removed_call_out_never_runs() {
    object p = clone_object(PROBE);
    int *h = p->schedule(({ ({ "gone", 1 }), ({ "ran", 1, "kept" }), ({ "gone", 2 }) }));
    // Two of the entries share the name "gone"; the handles, in the order of the entries, say
    // which one is meant.
    expect_eq(remove_call_out(h[0]), 1, "by handle");
    expect_eq(remove_call_out(h[2]), 2);
    p->judge_later(3, ({ "kept" }), 1);
}

void test_an_error_stops_only_its_own_call_out() {
    object p = clone_object(PROBE);
    // All three are due in the same second, so "after" arrives only if the error in the middle one
    // does not end the whole round.
    p->schedule(({ ({ "ran", 1, "before" }), ({ "boom", 1 }), ({ "ran", 1, "after" }) }));
    p->judge_later(3, ({ "before", "after" }), 1);
}

void test_destructed_argument_arrives_as_zero() {
    object p = clone_object(PROBE), victim = clone_object(PROBE);
    p->schedule(({ ({ "ran", 1, victim }) }));
    // The victim is alive when the call-out is made and gone when it runs; the call still happens,
    // with 0 in its place.
    destruct(victim);
    p->judge_later(3, ({ 0 }), 1);
}

void test_call_outs_of_destructed_objects_are_dropped() {
    object p = clone_object(PROBE), doomed = clone_object(PROBE);
    // The doomed object reports to p, which survives, so a call that ran after all would show up
    // in p's list.
    doomed->report_to(p);
    doomed->schedule(({ ({ "ran", 1, "dropped" }) }));
    destruct(doomed);
    p->judge_later(3, ({ }), 1);
}

void test_function_pointers() {
    object p = clone_object(PROBE);
    mixed *mine = ({ });
    p->schedule_pointers();
    foreach (mixed *e in call_out_info())
        if (e[0] == p) mine += ({ e });
    expect_eq(mine, ({ ({ p, "<function>", 1 }), ({ p, "<function>", 2 }) }), "listed with the owner");
    p->judge_later(4, ({ "bound", "passed" }), 1);
}

void test_remove_all_takes_pointers_of_this_object() {
    call_out((: never :), 10);
    expect_eq(remove_call_out(), 0);
    // The entry of a pointer is listed as "<function>", so it is looked for by owner and not by
    // the name "never".
    foreach (mixed *e in call_out_info()) expect_true(e[0] != this_object(), "nothing of this object is left");
}

// Pointers whose owner is gone.
int orphans() {
    int n;
    foreach (mixed *e in call_out_info())
        if (e[0] == 0 && e[1] == "<function>") n++;
    return n;
}

void test_pointers_of_a_destructed_owner() {
    object p = clone_object(PROBE);
    // Earlier tests may have left such entries, so the two new ones are counted on top of what is
    // there.
    int before = orphans();
    p->schedule_pointers();
    destruct(p);
    expect_eq(orphans(), before + 2, "still listed");
    remove_call_out();
    // The count is 0 and not `before`: remove_call_out() also clears the orphans that were there
    // at the start.
    expect_eq(orphans(), 0, "removed with the call-outs of destructed objects");
}

// Many call-outs with one due time run in the order they were made, also
// behind one that is due a turn of the wheel later in the same slot.
void test_many_call_outs_of_one_due_time_run_in_order() {
    object p = clone_object(PROBE);
    // The far entry is made first, so it lies in the slot ahead of the 2000 others. It is missing
    // from `order` because it is not yet due when the probe judges.
    mixed *calls = ({ ({ "ran", 2 + __CALLOUT_CYCLE_SIZE__, "a turn later" }) }), *order = ({ });
    for (int i = 0; i < 2000; i++) {
        calls += ({ ({ "ran", 2, i }) });
        order += ({ i });
    }
    p->schedule(calls);
    p->judge_later(4, order, 2);
}

// Listing the call-outs costs one unit of the budget per element, so a
// loop of listings ends with the budget instead of running on.
void test_listing_call_outs_costs_per_element() {
    int before, listed, used;
    for (int i = 0; i < 3000; i++) call_out("never", 100 + i % 7);
    // The argument -1 is used to read what is left of the budget; the difference between two
    // readings is the cost of the listing.
    before = set_eval_limit(-1);
    listed = sizeof(call_out_info());
    used = before - set_eval_limit(-1);
    expect_true(listed >= 3000, "all listed");
    // At least, not exactly: the calls around the listing use some of the budget too.
    expect_true(used >= listed, "used " + used + " for " + listed + " elements");
    // Without this the 3000 call-outs would stay pending and turn up in later listings.
    remove_call_out();
}
