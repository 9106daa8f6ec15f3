// The action parser through command(): matching of plain, V_SHORT and
// V_NOSPACE verbs, the order of bindings, arguments and query_verb,
// remove_action inside a verb, command() and commands() results.
inherit TEST_INHERIT;

// The verb functions append to this object's log. Later take() calls see just what came in since
// the previous one, so a test can compare the calls of a single command.
#define LOG "/data/event_log"
#define V_SHORT 1
#define V_NOSPACE 2

object room, actor;

// A living actor in a fresh room that binds `bindings`.
private void setup(mixed *bindings) {
    // A destructed object reads as 0, so these checks skip what finish() already removed and clear
    // what is left when one setup() follows another.
    if (room) destruct(room);
    if (actor) destruct(actor);
    room = clone_object("/data/verb_room");
    // The bindings must be set before the actor enters, because its arrival makes the driver call
    // init() in the room, and that is when they are added.
    room->set_bindings(bindings);
    actor = clone_object("/data/being", "actor", 1);
    actor->go(room);
    // Anything logged during the setup is thrown away, so the test starts from an empty log.
    LOG->take();
}

// Both objects must still exist here. A test whose actor is destructed on the way removes the room
// alone.
private void finish() {
    destruct(actor);
    destruct(room);
}

// Each row: bindings (oldest first), the command, whether a verb accepted
// it, and the log of the verb functions called.
void test_matching_table() {
    // A binding is function, verb and flag. A log entry is the function, query_verb() and the
    // argument: bare 0 without one, in brackets otherwise, so "[ at]" shows the second blank was
    // kept. With V_NOSPACE, "'hello there" gives the verb "hello" and the argument "hello there";
    // "'" alone gives an empty string, not 0.
    mixed *rows = ({
        ({ "verb without argument", ({ ({ "yes", "look", 0 }) }), "look", 1, ({ "yes look 0" }) }),
        ({ "verb with argument", ({ ({ "yes", "look", 0 }) }), "look at box", 1, ({ "yes look [at box]" }) }),
        ({ "only the first blank separates", ({ ({ "yes", "look", 0 }) }), "look  at", 1, ({ "yes look [ at]" }) }),
        ({ "trailing blanks are cut", ({ ({ "yes", "look", 0 }) }), "look   ", 1, ({ "yes look 0" }) }),
        ({ "a plain verb is not a prefix", ({ ({ "yes", "l", 0 }) }), "look", 0, ({ }) }),
        ({ "nor matches a longer word", ({ ({ "yes", "look", 0 }) }), "lookout", 0, ({ }) }),
        ({ "V_SHORT takes the rest of the word", ({ ({ "yes", "l", V_SHORT }) }), "look at box", 1,
           ({ "yes look [at box]" }) }),
        ({ "V_NOSPACE", ({ ({ "yes", "'", V_NOSPACE }) }), "'hello there", 1, ({ "yes hello [hello there]" }) }),
        ({ "V_NOSPACE with nothing after", ({ ({ "yes", "'", V_NOSPACE }) }), "'", 1, ({ "yes  []" }) }),
        ({ "an empty verb matches everything", ({ ({ "yes", "", 0 }) }), "dance wildly", 1,
           ({ "yes dance [wildly]" }) }),
        ({ "the newer binding first, fall-through on 0", ({ ({ "yes", "take", 0 }), ({ "no", "take", 0 }) }),
           "take all", 1, ({ "no take [all]", "yes take [all]" }) }),
        ({ "a newer accepting binding ends the search", ({ ({ "no", "take", 0 }), ({ "yes", "take", 0 }) }),
           "take", 1, ({ "yes take 0" }) }),
        ({ "every binding refusing", ({ ({ "no", "take", 0 }), ({ "no", "take", 0 }) }), "take", 0,
           ({ "no take 0", "no take 0" }) }),
        ({ "an array of verbs", ({ ({ "yes", ({ "n", "north" }), 0 }) }), "north", 1, ({ "yes north 0" }) }),
        ({ "a function pointer", ({ ({ (: $1 == "me" :), "pick", 0 }) }), "pick me", 1, ({ }) }),
        ({ "a command of blanks", ({ ({ "yes", "", 0 }) }), "   ", 0, ({ }) }),
    });
    foreach (mixed *r in rows) {
        setup(r[1]);
        // run() gives a positive number for an accepted command; the comparison turns it into the
        // 1 or 0 of the row.
        expect_eq(actor->run(r[2]) > 0, r[3], r[0] + ": accepted");
        expect_eq(LOG->take(), r[4], r[0] + ": calls");
    }
    finish();
}

void test_query_verb_outside_a_verb_is_zero() {
    expect_eq(query_verb(), 0);
}

void test_nested_command_clears_the_verb_afterwards() {
    // The outer verb runs "go" while it is still executing. Afterwards query_verb() gives 0 for
    // the rest of the outer function, not "outer" again.
    setup(({ ({ "nested", "outer", 0 }), ({ "yes", "go", 0 }) }));
    expect_true(actor->run("outer"));
    expect_eq(LOG->take(), ({ "nested outer 0", "yes go 0", "after nested 0" }));
    finish();
}

void test_remove_action_inside_a_verb() {
    // Newest goes first, so unbind_no runs before "no". Its zero would send the search on through
    // a list that has just changed, hence the error.
    setup(({ ({ "no", "drop", 0 }), ({ "unbind_no", "drop", 0 }) }));
    expect_eq(catch(actor->run("drop")), "*Illegal to call remove_action() from a verb returning zero.\n");
    setup(({ ({ "no", "drop", 0 }), ({ "unbind_yes", "drop", 0 }) }));
    expect_true(actor->run("drop"), "returning 1 after remove_action is fine");
    // Drops the entry of the first run, so the comparison below covers the second run alone.
    LOG->take();
    expect_true(actor->run("drop"));
    expect_eq(LOG->take(), ({ "unbind_yes drop 0" }), "the removed binding is gone");
    finish();
}

void test_moving_from_a_verb_returning_zero() {
    // leave_no is the newer binding: by the time it returns zero the actor has moved, and the
    // older "no" must not be tried.
    setup(({ ({ "no", "jump", 0 }), ({ "leave_no", "jump", 0 }) }));
    expect_eq(catch(actor->run("jump")),
              "*Illegal to move or destruct an object defining actions from a verb function which returns zero.\n");
    finish();
}

void test_losing_the_command_giver_from_a_verb_returning_zero() {
    string illegal = "*Illegal to move or destruct an object defining actions from a verb function which returns zero.\n";
    setup(({ ({ "no", "jump", 0 }), ({ "reload_no", "jump", 0 }) }));
    expect_eq(catch(actor->run("jump")), illegal, "reloaded");
    setup(({ ({ "no", "jump", 0 }), ({ "destroy_no", "jump", 0 }) }));
    expect_eq(catch(actor->run("jump")), illegal, "destructed");
    // The actor is already gone and reads as 0, so finish() can't be used and the room is
    // destructed by itself.
    expect_eq(actor, 0);
    destruct(room);
}

void test_unusable_functions() {
    setup(({ ({ "missing", "zap", 0 }) }));
    expect_eq(catch(actor->run("zap")), "*Function for verb 'zap' not found.\n");
    setup(({ ({ "#global_init#", "zap", 0 }) }));
    expect_eq(catch(actor->run("zap")), "*Illegal function name.\n");
    // Here "no" is newest and is called first; after its refusal the search reaches "missing",
    // which raises no error in this position.
    setup(({ ({ "missing", "zap", 0 }), ({ "no", "zap", 0 }) }));
    expect_eq(actor->run("zap"), 0, "a missing function that is not the newest binding is passed over");
    expect_eq(LOG->take(), ({ "no zap 0" }));
    finish();
}

void test_command_limits_and_result() {
    string long = "";
    // An empty verb accepts any text, so the length alone decides: 999 characters run, and one
    // more is an error.
    setup(({ ({ "yes", "", 0 }) }));
    for (int i = 0; i < 999; i++) long += "x";
    expect_true(actor->run(long) > 0, "999 characters run");
    expect_eq(catch(actor->run(long + "x")), "*Too long command.\n");
    // The positive result is the evaluation cost, so it must be equal for equal commands.
    expect_eq(actor->run("anything"), actor->run("anything"), "the cost of the same command is the same");
    finish();
}

void test_commands_lists_bindings_newest_first() {
    function f = (: 1 :);
    setup(({ ({ "yes", "look", V_SHORT }), ({ f, "'", V_NOSPACE }) }));
    // The function pointer entry has 4 added to its flag (2 | 4 = 6) and "<function>" where the
    // other has a name.
    expect_eq(actor->list(), ({ ({ "'", V_NOSPACE | 4, room, "<function>" }), ({ "look", V_SHORT, room, "yes" }) }));
    actor->go(load_object("/data/plain"));
    expect_eq(actor->list(), ({ }), "leaving the room removes its bindings");
    finish();
}

void test_disable_commands_parts_the_bindings() {
    setup(({ ({ "yes", "look", 0 }) }));
    actor->live(0);
    expect_eq(living(actor), 0);
    expect_eq(actor->list(), ({ }));
    actor->live(1);
    expect_eq(LOG->take(), ({ }), "the room has no init log; enabling called its init again");
    // One entry, not two: switching living off dropped the old binding before init() added it
    // again.
    expect_eq(sizeof(actor->list()), 1, "enable_commands introduces it to the room again");
    finish();
}

void test_add_action_needs_the_object_near_the_command_giver() {
    object far = clone_object("/data/verb_room");
    setup(({ ({ "bind_in", "ask", 0 }) }));
    room->set_helper(room);
    expect_true(actor->run("ask"));
    // "extra" is what the helper binds during "ask"; being newer, it is listed first.
    expect_eq(map(actor->list(), (: $1[0] :)), ({ "extra", "ask" }), "the room holding the actor may bind");
    room->set_helper(far);
    expect_true(actor->run("ask"));
    // The list is unchanged from the first run, so the distant helper added no second "extra".
    expect_eq(map(actor->list(), (: $1[0] :)), ({ "extra", "ask" }), "an object elsewhere may not");
    destruct(far);
    finish();
}
