// parse_command: each element kind (%o %i %l %s %w %p %d, quoted and
// optional words, alternatives), the object list of a source object, ids,
// plurals and adjectives (the objects' and the master's), numerals and
// ordinals, what is asked of whom, and applies that call parse_command
// again, raise errors or destruct objects of the list.
inherit TEST_INHERIT;

#define ITEM "/data/pc_item"
#define UNSET "unset"

private object *made = ({ });
// The standard scene: a room holding two swords, listed room, s1, s2.
private object room, s1, s2;

private void clean() {
    foreach (object ob in made)
        if (ob) destruct(ob);
    made = ({ });
    MASTER_FILE->reset_parse_defaults();
}

// A new pc_item with the given word lists, moved into `where` unless it is 0.
private object item(mixed ids, mixed plurals, mixed adjectives, object where) {
    object ob = clone_object(ITEM);
    ob->set_words(ids, plurals, adjectives);
    if (where) ob->go(where);
    made += ({ ob });
    return ob;
}

private void scene() {
    clean();
    room = item(({ "room" }), 0, 0, 0);
    // The newest object comes first in an inventory.
    s2 = item(({ "sword" }), 0, ({ "dark red" }), room);
    s1 = item(({ "sword" }), 0, ({ "red" }), room);
}

// parse_command with four lvalues that start as UNSET; returns
// ({ result, first, second, third, fourth }).
private mixed *pc(string command, mixed source, string pattern) {
    mixed a = UNSET, b = UNSET, c = UNSET, d = UNSET;
    int r = parse_command(command, source, pattern, a, b, c, d);
    return ({ r, a, b, c, d });
}

// Runs a table of ({ command, pattern, expected pc() result }) against source.
private void run_table(mixed source, mixed *table) {
    foreach (mixed *c in table)
        expect_eq(pc(c[0], source, c[1]), c[2], c[1] + " on " + c[0]);
}

void test_single_objects() {
    scene();
    run_table(room, ({
        ({ "get sword", "'get' %o", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "get room", "'get' %o", ({ 1, room, UNSET, UNSET, UNSET }) }),
        // Ids before plurals, object by object: the first that matches.
        ({ "get swords", "'get' %o", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "get red sword", "'get' %o", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "get dark red sword", "'get' %o", ({ 1, s2, UNSET, UNSET, UNSET }) }),
        ({ "get blue sword", "'get' %o", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        // The master's ids, plurals and adjectives hold for every object.
        ({ "get thing", "'get' %o", ({ 1, room, UNSET, UNSET, UNSET }) }),
        ({ "get the sword", "'get' %o", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "get the dark red sword", "'get' %o", ({ 1, s2, UNSET, UNSET, UNSET }) }),
        // Leftover words fail, but what matched is assigned.
        ({ "get sword now", "'get' %o", ({ 0, s1, UNSET, UNSET, UNSET }) }),
        ({ "get", "'get' %o", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "take sword", "'get' %o", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "get 2 swords", "'get' %o", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
    }));
    // The list from an object source starts with that object.
    expect_eq(pc("get room", s1, "'get' %o"), ({ 0, UNSET, UNSET, UNSET, UNSET }), "the room is not in a sword");
    expect_eq(pc("get sword", s1, "'get' %o"), ({ 1, s1, UNSET, UNSET, UNSET }), "a sword as its own source");
    clean();
}

void test_items() {
    scene();
    run_table(room, ({
        ({ "get swords", "'get' %i", ({ 1, ({ 0, s1, s2 }), UNSET, UNSET, UNSET }) }),
        ({ "get sword", "'get' %i", ({ 1, ({ 1, s1, s2 }), UNSET, UNSET, UNSET }) }),
        ({ "get 2 swords", "'get' %i", ({ 1, ({ 2, s1, s2 }), UNSET, UNSET, UNSET }) }),
        ({ "get second sword", "'get' %i", ({ 1, ({ -2, s1, s2 }), UNSET, UNSET, UNSET }) }),
        ({ "get fortytwo swords", "'get' %i", ({ 1, ({ 42, s1, s2 }), UNSET, UNSET, UNSET }) }),
        ({ "get one sword", "'get' %i", ({ 1, ({ 1, s1, s2 }), UNSET, UNSET, UNSET }) }),
        // A count above one looks at plural lists only.
        ({ "get 2 sword", "'get' %i", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "get red sword", "'get' %i", ({ 1, ({ 1, s1 }), UNSET, UNSET, UNSET }) }),
        ({ "get dark red swords", "'get' %i", ({ 1, ({ 0, s2 }), UNSET, UNSET, UNSET }) }),
        ({ "get all", "'get' %i", ({ 1, ({ 0, room, s1, s2 }), UNSET, UNSET, UNSET }) }),
        ({ "get all swords", "'get' %i", ({ 1, ({ 0, s1, s2 }), UNSET, UNSET, UNSET }) }),
        ({ "get 3 things", "'get' %i", ({ 1, ({ 3, room, s1, s2 }), UNSET, UNSET, UNSET }) }),
        // A number with nothing after it names nothing; no words at all fail.
        ({ "get 2", "'get' %i", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "get", "'get' %i", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "get sword and sword", "'get' %i", ({ 0, ({ 1, s1, s2 }), UNSET, UNSET, UNSET }) }),
    }));
    clean();
}

void test_all_asks_no_object() {
    scene();
    expect_eq(pc("get all", room, "'get' %i"), ({ 1, ({ 0, room, s1, s2 }), UNSET, UNSET, UNSET }));
    foreach (object ob in ({ room, s1, s2 }))
        expect_eq(ob->query_asked_total(), 0, "lists asked of " + file_name(ob));
    // Another all-word: the old one is no word of any kind now.
    MASTER_FILE->set_parse_default("parse_command_all_word", "everything");
    expect_eq(pc("get everything", room, "'get' %i"), ({ 1, ({ 0, room, s1, s2 }), UNSET, UNSET, UNSET }));
    expect_eq(pc("get all", room, "'get' %i"), ({ 0, UNSET, UNSET, UNSET, UNSET }));
    clean();
}

void test_each_list_asked_once_per_call() {
    scene();
    // %o stops at the first match: the second sword is not asked.
    expect_eq(pc("get sword", room, "'get' %o"), ({ 1, s1, UNSET, UNSET, UNSET }));
    expect_eq(s2->query_asked_total(), 0, "s2 after %o matched s1");
    // The %s retries %o at every word, yet each object is asked once per
    // list; and nothing is kept from the call before.
    expect_eq(pc("get the big heavy red sword", room, "'get' %s %o"),
              ({ 1, "the big heavy", s1, UNSET, UNSET }));
    foreach (string list in ({ "id", "plural", "adjective" })) {
        expect_eq(room->query_asked(list), 2, "room, " + list);
        expect_eq(s1->query_asked(list), 2, "s1, " + list);
        expect_eq(s2->query_asked(list), 1, "s2, " + list);
    }
    clean();
}

void test_numbers() {
    scene();
    foreach (mixed *c in ({
        ({ "17", 17 }), ({ "+5", 5 }), ({ "0", 0 }), ({ "5x", 5 }), ({ "99999999999", 2147483647 }),
        ({ "one", 1 }), ({ "nineteen", 19 }), ({ "twenty", 20 }), ({ "fortytwo", 42 }), ({ "ninetynine", 99 }),
        ({ "first", -1 }), ({ "twelfth", -12 }), ({ "nineth", -9 }), ({ "twentieth", -20 }),
        ({ "twentyfirst", -21 }), ({ "ninetynineth", -99 }), ({ "all", 0 }),
    }))
        expect_eq(pc(c[0], room, "%d"), ({ 1, c[1], UNSET, UNSET, UNSET }), "number " + c[0]);
    foreach (string w in ({ "-3", "ninth", "forty-two", "twentyone1", "Two", "zero", "twentyten", "-" }))
        expect_eq(pc(w, room, "%d"), ({ 0, UNSET, UNSET, UNSET, UNSET }), "not a number: " + w);
    // An empty word (two blanks in a row) is no number.
    expect_eq(pc("a  b", room, "'a' %d 'b'"), ({ 0, UNSET, UNSET, UNSET, UNSET }), "empty word");
    expect_eq(pc("a  b", room, "'a' %w 'b'"), ({ 1, "", UNSET, UNSET, UNSET }), "an empty word is a word");
    clean();
}

void test_livings_and_text() {
    object guard, coins, bob;
    scene();
    guard = item(({ "guard" }), 0, 0, room);
    coins = item(({ "coin" }), ({ "coins" }), 0, room);
    guard->make_living();
    bob = item(({ "man" }), 0, 0, 0);
    bob->make_living();
    bob->name_me("bob");
    run_table(room, ({
        ({ "say hello there", "'say' %s", ({ 1, "hello there", UNSET, UNSET, UNSET }) }),
        ({ "say", "'say' %s", ({ 1, "", UNSET, UNSET, UNSET }) }),
        ({ "give sword to guard", "'give' %s 'to' %l", ({ 1, "sword", ({ 1, guard }), UNSET, UNSET }) }),
        ({ "give 3 coins to guard", "'give' %i 'to' %l", ({ 1, ({ 3, coins }), ({ 1, guard }), UNSET, UNSET }) }),
        // A living by name when none of the list answers to the word.
        ({ "give sword to bob", "'give' %s 'to' %l", ({ 1, "sword", bob, UNSET, UNSET }) }),
        ({ "give sword to nobody", "'give' %s 'to' %l", ({ 0, "sword", UNSET, UNSET, UNSET }) }),
        // Only living objects answer to %l.
        ({ "kill sword", "'kill' %l", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "kill all", "'kill' %l", ({ 1, ({ 0, guard }), UNSET, UNSET, UNSET }) }),
        ({ "put coins in front of guard", "'put' %i %p %o",
           ({ 1, ({ 0, coins }), "in front of", guard, UNSET }) }),
        ({ "put coins in front", "'put' %i %p %s", ({ 1, ({ 0, coins }), "in", "front", UNSET }) }),
        ({ "put coins under guard", "'put' %i %p %o", ({ 0, ({ 0, coins }), UNSET, UNSET, UNSET }) }),
        // A %s ends where the element after it first matches.
        ({ "a b c", "%w %s %w", ({ 0, "a", "", "b", UNSET }) }),
        ({ "a b c", "%s %w", ({ 0, "", "a", UNSET, UNSET }) }),
        ({ "a b c d", "%s 'c' %s", ({ 1, "a b", "d", UNSET, UNSET }) }),
    }));
    clean();
}

void test_get_from_chest() {
    object chest, coin, guard;
    mixed *list;
    scene();
    chest = item(({ "chest" }), 0, ({ "wooden" }), room);
    s2->go(chest);
    s1->go(chest);
    guard = item(({ "guard" }), 0, 0, room);
    coin = item(({ "coin" }), 0, 0, guard);
    list = ({ room, guard, coin, chest, s1, s2 });
    expect_eq(({ room }) + deep_inventory(room), list, "the list a room stands for");
    run_table(room, ({
        ({ "get second sword from chest", "'get' %i 'from' %o",
           ({ 1, ({ -2, s1, s2 }), chest, UNSET, UNSET }) }),
        ({ "get sword from wooden chest", "'get' %i 'from' %o",
           ({ 1, ({ 1, s1, s2 }), chest, UNSET, UNSET }) }),
        ({ "get coin from guard", "'get' %o 'from' %o", ({ 1, coin, guard, UNSET, UNSET }) }),
        ({ "get sword from table", "'get' %i 'from' %o", ({ 0, ({ 1, s1, s2 }), UNSET, UNSET, UNSET }) }),
    }));
    // An array source is used as it is, non-objects passed over.
    expect_eq(pc("get thing", ({ 0, "sword", ({ }), s2 }), "'get' %o"), ({ 1, s2, UNSET, UNSET, UNSET }),
              "non-objects in the list");
    expect_eq(pc("get all", ({ 0, "sword", s2, 7, s1 }), "'get' %i"), ({ 1, ({ 0, s2, s1 }), UNSET, UNSET, UNSET }),
              "all of an array with non-objects");
    clean();
}

void test_patterns() {
    scene();
    run_table(room, ({
        ({ "get sword", "'get' / 'take' %o", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "take sword", "'get' / 'take' %o", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "take sword", "'get' / / 'take' %o", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "grab sword", "'get' / 'take' / 'grab' %o", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "drop sword", "'get' / 'take' %o", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "get 3", "'get' %o / %d", ({ 1, 3, UNSET, UNSET, UNSET }) }),
        ({ "get sword", "'get' %o / %d", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "get my sword", "'get' [my] %o", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "get sword", "'get' [my] %o", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        // An optional word needs a word to look at.
        ({ "get sword", "'get' %o [please]", ({ 0, s1, UNSET, UNSET, UNSET }) }),
        ({ "get sword please", "'get' %o [please]", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        // The closing quote or bracket is not compared.
        ({ "get sword please", "'get' %o [please)", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "get sword", "'getx %o", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "GET SWORD", "%W %w", ({ 1, "GET", "SWORD", UNSET, UNSET }) }),
        // Unknown elements, and %S, use no word and store nothing.
        ({ "get sword", "'get' %S %x junk %o", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "get sword", "", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "", "%s", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "a b c d e f", "%w %w %w %w %w %w", ({ 1, "a", "b", "c", "d" }) }),
    }));
    // Results beyond the lvalues are released; one lvalue gets the first.
    {
        mixed only = UNSET;
        expect_eq(parse_command("hello world", room, "%w %w", only), 1);
        expect_eq(only, "hello", "the first of two results");
    }
    clean();
}

void test_master_lists() {
    scene();
    MASTER_FILE->set_parse_default("parse_command_prepos_list", 0);
    expect_eq(pc("put sword in room", room, "'put' %o %p %o"), ({ 0, s1, UNSET, UNSET, UNSET }), "no prepositions");
    MASTER_FILE->set_parse_default("parse_command_id_list", "thing");
    expect_eq(pc("get thing", room, "'get' %o"), ({ 0, UNSET, UNSET, UNSET, UNSET }), "a string is no id list");
    MASTER_FILE->set_parse_default("parse_command_id_list", ({ 7, "blade" }));
    expect_eq(pc("get blade", room, "'get' %o"), ({ 1, room, UNSET, UNSET, UNSET }), "non-strings in a list");
    MASTER_FILE->set_parse_default("parse_command_adjectiv_id_list", ({ "very sharp", "shiny" }));
    run_table(room, ({
        ({ "get very sharp shiny sword", "'get' %o", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "get shiny very sharp red sword", "'get' %o", ({ 1, s1, UNSET, UNSET, UNSET }) }),
        ({ "get very shiny sword", "'get' %o", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
        ({ "get sharp sword", "'get' %o", ({ 0, UNSET, UNSET, UNSET, UNSET }) }),
    }));
    clean();
}

void test_plurals() {
    object ob;
    clean();
    ob = item(0, 0, 0, 0);
    // A count of two looks at plural lists only, here the derived one.
    foreach (mixed *c in ({
        ({ "knife", "knives", "knifes" }), ({ "wolf", "wolves", "wolfs" }), ({ "torch", "torches", "torchs" }),
        ({ "dish", "dishes", "dishs" }), ({ "glass", "glasses", "glasss" }), ({ "box", "boxes", "boxs" }),
        ({ "fly", "flies", "flys" }), ({ "soliloquy", "soliloquies", "soliloquys" }), ({ "boy", "boys", "boies" }),
        ({ "stone", "stones", "stonees" }), ({ "tooth", "teeth", "tooths" }), ({ "child", "children", "childs" }),
        ({ "sheep", "sheep", "sheeps" }), ({ "woman", "women", "womans" }), ({ "mouse", "mice", "mouses" }),
        ({ "ox", "ox", "oxen" }), ({ "Tooth", "Tooths", "Teeth" }), ({ "pair of boots", "pairs of boots", "pair of boots" }),
        ({ "red sword", "red swords", "reds sword" }),
    })) {
        ob->set_words(({ c[0] }), 0, 0);
        expect_eq(pc("get 2 " + c[1], ({ ob }), "'get' %i"), ({ 1, ({ 2, ob }), UNSET, UNSET, UNSET }), c[1]);
        expect_eq(pc("get 2 " + c[2], ({ ob }), "'get' %i"), ({ 0, UNSET, UNSET, UNSET, UNSET }), c[2]);
    }
    // A plural list given by the object is used instead.
    ob->set_words(({ "ox" }), ({ "oxen" }), 0);
    expect_eq(pc("get oxen", ({ ob }), "'get' %i"), ({ 1, ({ 0, ob }), UNSET, UNSET, UNSET }), "own plurals");
    expect_eq(pc("get 2 ox", ({ ob }), "'get' %i"), ({ 0, UNSET, UNSET, UNSET, UNSET }), "no derived plurals");
    clean();
}

void test_errors() {
    mixed x, none = 0, number = 1, text = "x";
    scene();
    expect_true(has_text(catch(parse_command(number, room, "%s", x)), "Bad argument 1 to parse_command"));
    expect_true(has_text(catch(parse_command("x", text, "%s", x)), "Bad argument 2 to parse_command"));
    expect_true(has_text(catch(parse_command("x", none, "%s", x)), "Bad argument 2 to parse_command"));
    expect_true(has_text(catch(parse_command("x", room, number, x)), "Bad argument 3 to parse_command"));
    // No lvalues at all.
    expect_eq(parse_command("get sword", room, "'get' %o"), 1);
    clean();
}

// Set by nested_parse: what the parse_command inside an apply gave.
private mixed *nested_result;

void nested_parse(object ob) {
    ob->set_hook("id", 0);
    nested_result = pc("get dark red sword", ({ room, s1, s2 }), "'get' %o");
}

void test_apply_calls_parse_command() {
    scene();
    s1->set_hook("id", (: nested_parse :));
    expect_eq(pc("get red sword", room, "'get' %i"), ({ 1, ({ 1, s1 }), UNSET, UNSET, UNSET }), "outer call");
    expect_eq(nested_result, ({ 1, s2, UNSET, UNSET, UNSET }), "call inside the apply");
    // The inner call asked afresh: s1 twice for its ids, once per call.
    expect_eq(s1->query_asked("id"), 2);
    clean();
}

void fail_apply(object ob) { error("word list failed\n"); }

void caught_inner_failure(object ob) {
    object bad = item(({ "sword" }), 0, 0, 0);
    ob->set_hook("plural", 0);
    bad->set_hook("plural", (: fail_apply :));
    nested_result = ({ catch(pc("get sword", ({ bad }), "'get' %o")) });
}

void test_error_in_apply() {
    scene();
    s2->set_hook("plural", (: fail_apply :));
    expect_eq(catch(pc("get swords", room, "'get' %i")), "*word list failed\n");
    s2->set_hook("plural", 0);
    // The next call starts clean and asks everything again.
    expect_eq(pc("get swords", room, "'get' %i"), ({ 1, ({ 0, s1, s2 }), UNSET, UNSET, UNSET }), "after the error");
    expect_eq(s1->query_asked("plural"), 2, "s1 asked afresh");
    // An error caught inside an apply ends only the inner call.
    s1->set_hook("plural", (: caught_inner_failure :));
    expect_eq(pc("get swords", room, "'get' %i"), ({ 1, ({ 0, s1, s2 }), UNSET, UNSET, UNSET }), "outer call");
    expect_eq(nested_result, ({ "*word list failed\n" }), "the inner call's error");
    expect_eq(pc("get 2 swords", room, "'get' %i"), ({ 1, ({ 2, s1, s2 }), UNSET, UNSET, UNSET }), "and after it");
    clean();
}

void destruct_other(object ob) {
    ob->set_hook("id", 0);
    destruct(ob == s1 ? s2 : s1);
}

void destruct_self(object ob) { destruct(ob); }

void test_apply_destructs_objects() {
    mixed *list;
    // An object destructed before it is looked at is passed over.
    scene();
    s1->set_hook("id", (: destruct_other :));
    expect_eq(pc("get swords", room, "'get' %i"), ({ 1, ({ 0, s1 }), UNSET, UNSET, UNSET }), "s2 gone first");
    // One taken already is left out of the result.
    scene();
    s2->set_hook("id", (: destruct_other :));
    expect_eq(pc("get swords", room, "'get' %i"), ({ 1, ({ 0, s2 }), UNSET, UNSET, UNSET }), "s1 gone after");
    // An object that destructs itself while asked is passed over, even
    // when the ids it gave first would match.
    scene();
    s1->set_hook("adjective", (: destruct_self :));
    expect_eq(pc("get sword", room, "'get' %o"), ({ 1, s2, UNSET, UNSET, UNSET }), "s1 destructs itself");
    scene();
    s1->set_hook("id", (: destruct_self :));
    s2->set_hook("id", (: destruct_self :));
    expect_eq(pc("get sword", room, "'get' %i"), ({ 0, UNSET, UNSET, UNSET, UNSET }), "both gone");
    // A destructed object in a caller's array is 0 there afterwards.
    scene();
    list = ({ s1, s2 });
    s1->set_hook("id", (: destruct_other :));
    expect_eq(pc("get sword", list, "'get' %i"), ({ 1, ({ 1, s1 }), UNSET, UNSET, UNSET }), "array source");
    expect_eq(list, ({ s1, 0 }), "the array after the call");
    clean();
}

void test_long_input() {
    string *reds = allocate(2000);
    string adjectives, long_id;
    for (int i = 0; i < sizeof(reds); i++) reds[i] = "red";
    adjectives = implode(reds, " ");
    long_id = implode(reds, "") + "blade";
    scene();
    expect_eq(pc("get " + adjectives + " sword", room, "'get' %o"), ({ 1, s1, UNSET, UNSET, UNSET }),
              "two thousand adjectives");
    expect_eq(pc("say " + adjectives, room, "'say' %s"), ({ 1, adjectives, UNSET, UNSET, UNSET }), "a long text");
    // A long id among many entries that are not strings; a word that long
    // is its own plural.
    s1->set_words(allocate(5000) + ({ long_id }), 0, 0);
    expect_eq(pc("get " + long_id, room, "'get' %i"), ({ 1, ({ 1, s1 }), UNSET, UNSET, UNSET }), "a long id");
    expect_eq(pc("get 2 " + long_id, room, "'get' %i"), ({ 1, ({ 2, s1 }), UNSET, UNSET, UNSET }), "its plural");
    // An id of two thousand words, and its plural.
    s1->set_words(({ adjectives + " sword" }), 0, 0);
    expect_eq(pc("get " + adjectives + " sword", room, "'get' %o"), ({ 1, s1, UNSET, UNSET, UNSET }),
              "an id of many words");
    expect_eq(pc("get 2 " + adjectives + " swords", room, "'get' %i"), ({ 1, ({ 2, s1 }), UNSET, UNSET, UNSET }),
              "the plural of an id of many words");
    clean();
}
