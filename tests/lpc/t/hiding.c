// Hidden objects: set_hide needs the master's valid_hide, and every listing
// shows a hidden object only to a caller that valid_hide accepts. The test
// master refuses the objects under /data/unseeing.
inherit TEST_INHERIT;
inherit "/inherit/scratch";
inherit "/data/lister";

#define HIDER "/data/hider"
#define UNSEEING "/data/unseeing"

object room, hidden, shown, inside, seer;

private void make_world() {
    room = clone_object("/data/container");
    hidden = clone_object(HIDER, "hidden_one");
    shown = clone_object(HIDER, "shown_one");
    inside = clone_object(HIDER, 0);
    hidden->go(room);
    shown->go(room);
    inside->go(hidden);
    hidden->hide(1);
    seer = clone_object(UNSEEING);
}

private void clear_world() {
    foreach (object ob in ({ inside, hidden, shown, room, seer }))
        if (ob) destruct(ob);
}

private int asked() { return MASTER_FILE->query_valid_hide_asked(); }

void test_listings_show_hidden_objects_only_to_accepted_callers() {
    mixed *rows;
    make_world();
    // The listing, its argument, and the objects that only an accepted
    // caller sees: deep_inventory leaves out what is inside a hidden
    // object too.
    rows = ({
        ({ "objects", 0, ({ hidden }) }),
        ({ "livings", 0, ({ hidden }) }),
        ({ "named_livings", 0, ({ hidden }) }),
        ({ "all_inventory", room, ({ hidden }) }),
        ({ "deep_inventory", room, ({ hidden, inside }) }),
    });
    foreach (mixed *row in rows) {
        object *seen = list(row[0], row[1]), *unseen = seer->list(row[0], row[1]);
        foreach (object ob in row[2]) {
            expect_true(contains(seen, ob), row[0] + ": shown to an accepted caller");
            expect_eq(contains(unseen, ob), 0, row[0] + ": left out for a refused one");
        }
        expect_true(contains(seen, shown) && contains(unseen, shown), row[0] + ": the rest is listed");
    }
    // The lookups of one object: the lookup, its argument, what an accepted
    // caller finds.
    rows = ({
        ({ "find_living", hidden, hidden }),
        ({ "find_living", shown, shown }),
        ({ "find_object", hidden, hidden }),
        ({ "next_inventory", shown, hidden }),
    });
    foreach (mixed *row in rows)
        expect_eq(({ list(row[0], row[1]), seer->list(row[0], row[1]) }), ({ row[2], row[2] == hidden ? 0 : row[2] }),
                  row[0]);
    hidden->hide(0);
    expect_true(contains(seer->list("named_livings", 0), hidden), "set_hide(0) shows it again");
    clear_world();
}

// Whether a line of the dump `text` is the one of ob.
private int dumped(string text, object ob) {
    string head = file_name(ob)[1..] + " ";
    foreach (string line in explode(text, "\n"))
        if (line[0..sizeof(head) - 1] == head) return 1;
    return 0;
}

void test_dumpallobj_shows_hidden_objects_only_to_accepted_callers() {
    string dir = fresh_dir("hiding"), mine, theirs;
    make_world();
    mine = list("dumpallobj", dir + "/mine");
    theirs = seer->list("dumpallobj", dir + "/theirs");
    expect_eq(({ dumped(mine, hidden), dumped(theirs, hidden) }), ({ 1, 0 }), "the hidden object");
    expect_eq(({ dumped(mine, shown), dumped(theirs, shown) }), ({ 1, 1 }), "the rest");
    clear_world();
    drop_dir(dir);
}

void test_named_livings_asks_valid_hide_once_and_only_for_hidden_objects() {
    object second;
    int before;
    make_world();
    second = clone_object(HIDER, "second_hidden");
    second->hide(1);
    before = asked();
    expect_eq(contains(seer->list("named_livings", 0), second), 0);
    expect_eq(asked() - before, 1, "two hidden objects, one question");
    hidden->hide(0);
    second->hide(0);
    before = asked();
    seer->list("named_livings", 0);
    expect_eq(asked() - before, 0, "nothing hidden, no question");
    destruct(second);
    clear_world();
}

void test_set_hide_needs_valid_hide() {
    object other;
    make_world();
    other = clone_object(UNSEEING);
    seer->hide(1);
    expect_true(contains(other->list("objects", 0), seer), "a refused object stays visible");
    expect_eq(contains(other->list("objects", 0), hidden), 0);
    destruct(other);
    clear_world();
}
