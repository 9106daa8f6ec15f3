// parse_command against a fixed room with a few thousand word sequences and
// patterns drawn from a fixed pseudo-random sequence: every call gives 0 or
// 1, assigns only values of the kinds the elements produce, and gives the
// same answer when repeated (nothing of one call survives into the next).
// The sanitizer build checks the memory side.
inherit TEST_INHERIT;

#define ITEM "/data/pc_item"
#define UNSET "unset"
#define ROUNDS 3000

private int seed = 20261221;
private object *made = ({ });

// The next number of the sequence in 0 .. n - 1.
private int next(int n) {
    seed = seed * 1103515245 + 12345;
    return ((seed >> 16) & 0x7fff) % n;
}

private mixed pick(mixed *from) { return from[next(sizeof(from))]; }

private object item(mixed ids, mixed plurals, mixed adjectives, object where) {
    object ob = clone_object(ITEM);
    ob->set_words(ids, plurals, adjectives);
    if (where) ob->go(where);
    made += ({ ob });
    return ob;
}

private string *words = ({
    "get", "take", "sword", "swords", "red", "dark", "the", "chest", "chests", "from", "in", "front", "of",
    "to", "all", "2", "0", "-1", "99999999999", "second", "fortytwo", "nineth", "pair", "boots", "pairs",
    "coin", "coins", "thing", "things", "box", "", "'", "%s", "/", "[", "wooden", "room", "guard", "bob",
});

private string *elements = ({
    "%s", "%w", "%d", "%i", "%l", "%o", "%p", "%S", "%D", "%I", "'get'", "'sword'", "'from'", "[the]",
    "[red]", "/", "junk", "'", "[", "%", "", "[]", "''",
});

private string *counts = ({ "2", "all", "second", "fortytwo", "one", "0", "nineth", "twentieth" });
private string *adjectives = ({ "red", "dark red", "the", "wooden", "dark" });
private string *nouns = ({ "sword", "swords", "chest", "chests", "coin", "coins", "pair of boots", "pairs of boots",
                           "box", "blade", "blades", "thing", "things", "room", "guard", "guards", "bob" });
private string *prepositions = ({ "in front of", "in", "from", "to", "on" });
private string *fitting_elements = ({ "%s", "%w", "%d", "%i", "%l", "%o", "%p", "'get'", "'from'", "[the]", "[red]" });

private string *random_words(string *from, int most) {
    string *parts = ({ });
    int n = next(most + 1);
    for (int i = 0; i < n; i++) parts += ({ pick(from) });
    return parts;
}

// Words that element el can match (or nearly).
private string *fill(string el) {
    switch (el) {
    case "%i":
    case "%l":
    case "%o":
        return (next(2) ? ({ pick(counts) }) : ({ })) + (next(2) ? explode(pick(adjectives), " ") : ({ })) +
               explode(pick(nouns), " ");
    case "%d": return ({ pick(counts) });
    case "%p": return explode(pick(prepositions), " ");
    case "%s": return random_words(words, 2);
    case "%w": return ({ pick(words) });
    }
    if (el[0] == '\'') return ({ el[1..<2] });
    if (el[0] == '[' && next(2)) return ({ el[1..<2] });
    return ({ });
}

// Either a random command and pattern, or a pattern of fitting elements
// (some with alternatives) and a command built to fit it, now and then
// with one word dropped or replaced.
private string *draw() {
    string *pattern = ({ }), *command = ({ });
    if (next(2)) return ({ implode(random_words(words, 8), " "), implode(random_words(elements, 6), " ") });
    for (int n = 1 + next(4); n > 0; n--) {
        string el = pick(fitting_elements);
        if (next(4)) {
            pattern += ({ el });
        } else {
            string other = pick(fitting_elements);
            pattern += ({ el, "/", other });
            if (next(2)) el = other;
        }
        command += fill(el);
    }
    if (sizeof(command) && !next(3)) {
        int at = next(sizeof(command));
        command = command[0..at - 1] + (next(2) ? ({ pick(words) }) : ({ })) + command[at + 1..];
    }
    return ({ implode(command, " "), implode(pattern, " ") });
}

// The kinds an element may assign: a string (%s %w %p), a number (%d), an
// array starting with a number (%i %l), an object (%o %l).
private int plausible(mixed v) {
    if (stringp(v) || intp(v) || objectp(v)) return 1;
    return pointerp(v) && sizeof(v) && intp(v[0]);
}

void test_random_commands() {
    object room = item(({ "room" }), 0, 0, 0), chest;
    mixed *sources;
    int matched;
    chest = item(({ "chest" }), ({ "chests" }), ({ "wooden" }), room);
    item(({ "sword" }), 0, ({ "red" }), chest);
    item(({ "sword", "blade" }), 0, ({ "dark red" }), chest);
    item(({ "coin" }), ({ "coins" }), 0, room);
    item(({ "pair of boots" }), 0, ({ "the" }), room);
    item(({ 0, "box", ({ }) }), "junk", ({ 7 }), room);
    item("junk", ({ "things" }), "junk", room);
    item(({ "guard" }), 0, ({ "dark" }), room)->make_living();
    // A living known only by its name.
    item(({ "man" }), 0, 0, 0)->make_living();
    made[<1]->name_me("bob");
    // A word longer than any plural or entry the matcher knows.
    words += ({ implode(map(allocate(120), (: "ab" + $1 :)), "") });
    sources = ({ room, chest, ({ room, 0, "x", chest }) + deep_inventory(room), ({ }) });
    for (int i = 0; i < ROUNDS; i++) {
        string *drawn = draw();
        string command = drawn[0], pattern = drawn[1];
        mixed source = pick(sources);
        mixed a = UNSET, b = UNSET, c = UNSET, a2 = UNSET, b2 = UNSET, c2 = UNSET;
        int r = parse_command(command, source, pattern, a, b, c);
        int r2 = parse_command(command, source, pattern, a2, b2, c2);
        string what = "'" + command + "' against '" + pattern + "'";
        reset_eval_cost();
        matched += r;
        expect_true(r == 0 || r == 1, what);
        expect_eq(({ r2, a2, b2, c2 }), ({ r, a, b, c }), "repeated: " + what);
        foreach (mixed v in ({ a, b, c }))
            expect_true(plausible(v), what);
    }
    // The draw reaches the matchers' success paths, not only early failures.
    expect_true(matched > ROUNDS / 10, "commands that matched: " + matched);
    foreach (object ob in made)
        if (ob) destruct(ob);
}
