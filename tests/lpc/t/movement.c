// Movement and messages: the init calls when a living object enters a
// room, moves that are refused, present, say, tell_room, message, write
// and the length limit of printable strings.
inherit TEST_INHERIT;

// As the tests use it, take() hands back the events gathered since the last call and starts an
// empty list, so a bare take() throws away the noise of the set-up moves.
#define LOG "/data/event_log"
#define BEING "/data/being"

private object being(string name, int alive) { return clone_object(BEING, name, alive); }

// A destructed object reads as 0, so the check passes over entries that went away during the test.
private void destruct_all(object *obs) {
    foreach (object ob in obs)
        if (ob) destruct(ob);
}

void test_init_order_when_a_player_enters() {
    object room = being("room", 0), sword = being("sword", 0), monster = being("monster", 1);
    object player = being("player", 1);
    // The sword goes in first and the monster second, which puts the monster ahead of the sword in
    // the inventory. The expected order below depends on this.
    sword->go(room);
    monster->go(room);
    LOG->take();
    player->go(room);
    // The room's init comes first, then the inventory is walked from the newest arrival. Init runs
    // both ways between two living objects, but the sword is not living, so it only has its init
    // called by the player.
    expect_eq(LOG->take(), ({ "room init by player", "player init by monster", "monster init by player",
                              "sword init by player" }));
    expect_eq(this_player(), 0, "the command giver is restored");
    destruct_all(({ room, sword, monster, player }));
}

void test_init_order_when_the_room_is_living() {
    object room = being("room", 1), rock = being("rock", 0), player = being("player", 1);
    rock->go(room);
    LOG->take();
    player->go(room);
    // A living room also meets the newcomer, and that call comes last, after the objects in the
    // inventory have been dealt with.
    expect_eq(LOG->take(), ({ "room init by player", "rock init by player", "player init by room" }));
    LOG->take();
    rock->go(player);
    expect_eq(LOG->take(), ({ "rock init by player" }), "a thing entering a living one");
    destruct_all(({ room, rock, player }));
}

void test_an_object_moved_away_by_an_init_gets_no_init() {
    object room = being("room", 0), sword = being("sword", 0), monster = being("monster", 1);
    object player = being("player", 1);
    sword->go(room);
    monster->go(room);
    // From here on the monster's init moves the sword into the monster, which changes the room's
    // inventory while the player's arrival is still walking through it.
    monster->set_evict(sword);
    LOG->take();
    player->go(room);
    // The last event comes from the sword's own move into a living object. A "sword init by
    // player" would mean that the walk went on with an object that had left the room.
    expect_eq(LOG->take(), ({ "room init by player", "player init by monster", "monster init by player",
                              "sword init by monster" }),
              "the sword, moved into the monster during its init, meets the player no more");
    expect_eq(environment(sword), monster);
    destruct_all(({ room, sword, monster, player }));
}

void test_moves_into_oneself_are_refused() {
    object box = being("box", 0), inner = being("inner", 0);
    inner->go(box);
    expect_eq(catch(box->go(box)), "*Can't move object inside itself.\n");
    // The target is not the box itself but lies inside it, so the check has to follow the
    // environments upwards from the target. Without that, box and inner would contain each other.
    expect_eq(catch(box->go(inner)), "*Can't move object inside itself.\n", "deeper down");
    expect_eq(environment(inner), box);
    destruct_all(({ box, inner }));
}

void test_present_by_name_and_number() {
    object room = being("room", 0), *swords = ({ });
    for (int i = 0; i < 3; i++) {
        swords += ({ being("sword", 0) });
        // The last sword to arrive is number 1, so swords[2] answers to "sword" and swords[0] to
        // "sword 3".
        swords[i]->go(room);
    }
    // Inventories are newest arrival first.
    expect_eq(all_inventory(room), ({ swords[2], swords[1], swords[0] }));
    expect_eq(present("sword", room), swords[2]);
    expect_eq(present("sword 2", room), swords[1]);
    expect_eq(present("sword 3", room), swords[0]);
    expect_eq(present("sword 0", room), swords[2], "0 means the first");
    expect_eq(present("sword 4", room), 0);
    expect_eq(present("shield", room), 0);
    expect_eq(present(swords[0], room), swords[0]);
    // The second argument is searched for contents, and a room is not part of its own contents.
    expect_eq(present(room, room), 0);
    expect_eq(first_inventory(room), swords[2]);
    expect_eq(next_inventory(swords[2]), swords[1]);
    expect_eq(next_inventory(swords[0]), 0);
    destruct_all(swords + ({ room }));
}

void test_say_reaches_living_neighbours() {
    object room = being("room", 0), talker = being("stone", 0), ear = being("ear", 1), wall = being("wall", 0);
    object other = being("other", 1), pocket = being("pocket", 1);
    foreach (object ob in ({ talker, ear, wall, other })) ob->go(room);
    // The pocket is living and sits inside the talker, so it shows that speech reaches the
    // contents of the origin as well as its neighbours.
    pocket->go(talker);
    LOG->take();
    talker->speak("hello\n");
    // Sorting keeps the test independent of the order in which listeners are served. The wall is a
    // neighbour too, but it is not living and hears nothing.
    expect_eq(sort_array(LOG->take(), 1), ({ "ear heard hello\n", "other heard hello\n", "pocket heard hello\n" }),
              "a thing that is not living speaks with itself as origin");
    talker->speak_except("again\n", ({ ear, pocket }));
    expect_eq(LOG->take(), ({ "other heard again\n" }));
    // The exclusion may be a single object as well as an array.
    talker->speak_except("once more\n", other);
    expect_eq(sort_array(LOG->take(), 1), ({ "ear heard once more\n", "pocket heard once more\n" }));
    destruct_all(({ room, talker, ear, wall, other, pocket }));
}

void test_tell_room_and_message() {
    object room = being("room", 0), cat = being("cat", 1), bag = being("bag", 0), mouse = being("mouse", 1);
    object sofa = being("sofa", 0);
    foreach (object ob in ({ cat, bag, sofa })) ob->go(room);
    mouse->go(bag);
    LOG->take();
    tell_room(room, "purr\n");
    // The mouse is living but one level deeper, in the bag, so the text does not reach it.
    expect_eq(LOG->take(), ({ "cat heard purr\n" }));
    tell_room(room, 42, ({ cat }));
    expect_eq(LOG->take(), ({ }), "excluded");
    tell_room(room, 4.5);
    tell_room(room, bag);
    // An object is printed as its file name without the leading slash, which [1..] cuts off.
    expect_eq(LOG->take(), ({ "cat heard 4.5", "cat heard " + file_name(bag)[1..] }));
    message("sound", "meow", room);
    expect_eq(LOG->take(), ({ "cat got sound: meow" }), "one level down only");
    // Each target passes the message to its own direct contents. The room would reach only the
    // cat, which is excluded, and the bag reaches the mouse.
    message("sound", "squeak", ({ room, bag }), cat);
    expect_eq(LOG->take(), ({ "mouse got sound: squeak" }));
    message(({ "class" }), 12, mouse);
    expect_eq(LOG->take(), ({ "mouse got class: 12" }), "class and message are passed as they are");
    expect_eq(catch(tell_room("/data/no_such_room", "x")), "*Bad argument 1 to tell_room()\n");
    destruct_all(({ room, cat, bag, mouse, sofa }));
}

void test_write_goes_to_the_command_giver() {
    object room = clone_object("/data/verb_room"), ear = being("ear", 1);
    expect_eq(this_player(), 0);
    expect_eq(catch(write("nobody hears this\n")), 0, "no command giver: nothing is written");
    expect_eq(catch(message("x", "nor this", 0)), 0);
    // The bindings are set before the ear enters, because entering is what triggers the init
    // calls.
    room->set_bindings(({ ({ "print_values", "print", 0 }), ({ "print_too_long", "long", 0 }) }));
    ear->go(room);
    LOG->take();
    // While the command runs, the ear is the command giver, so write has somebody to go to.
    expect_true(ear->run("print text"));
    expect_eq(LOG->take(), ({ "ear heard text", "ear heard 7", "ear heard <ARRAY>", "ear heard 1.5",
                              "ear heard <MAPPING>", "ear heard OBJ(" + file_name(ear) + ")", "ear heard <FUNCTION>" }));
    // The error raised inside the command function passes out through run() to this catch.
    expect_eq(catch(ear->run("long")), "*Printable strings limited to length of 8192.\n");
    expect_eq(catch(message("x", "y", 5)), "*Bad argument 3 to message()\n");
    destruct_all(({ room, ear }));
}

void test_printable_strings_are_limited() {
    object ear = being("ear", 1), room = being("room", 0);
    string max = "";
    // 1024 rounds of 8 characters give exactly 8192, the longest string still accepted. One more
    // character is refused.
    for (int i = 0; i < 1024; i++) max += "12345678";
    ear->go(room);
    LOG->take();
    expect_eq(catch(tell_room(room, max)), 0, "8192 characters");
    expect_eq(catch(tell_room(room, max + "9")), "*Printable strings limited to length of 8192.\n");
    expect_eq(catch(ear->speak(max + "9")), "*Printable strings limited to length of 8192.\n");
    expect_eq(catch(shout(max + "9")), "*Printable strings limited to length of 8192.\n");
    // Only the message of exactly 8192 characters was delivered. The three refused calls left no
    // event behind.
    expect_eq(sizeof(LOG->take()), 1);
    destruct_all(({ ear, room }));
}

void test_a_destructed_object_takes_its_bindings_along() {
    object room = being("room", 0), thing = clone_object("/data/verb_room"), a = being("a", 1);
    thing->set_bindings(({ ({ "yes", "wave", 0 }) }));
    // The thing lies beside a in the room, not around it, so the verb has to come from a
    // neighbour.
    thing->go(room);
    a->go(room);
    expect_eq(map(a->list(), (: $1[0] :)), ({ "wave" }));
    destruct(thing);
    // Destructing the thing must also clear its entries from a's command list, or a would keep a
    // verb whose function has no object.
    expect_eq(a->list(), ({ }));
    expect_eq(a->run("wave"), 0);
    destruct_all(({ room, a }));
}
