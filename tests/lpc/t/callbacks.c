// The efuns that call back: filter, map, sort_array, unique_array,
// unique_mapping and objects, with function pointers and function names,
// extra arguments, callbacks that change what is being walked, and errors
// raised inside callbacks.
inherit TEST_INHERIT;

// Global so that the callbacks can change the very mapping an efun is walking.
mapping walked;
int *calls;
// Global because a function literal cannot use the local variables of the function around it.
object *victims;

int is_odd(int x) { return x % 2; }
// Lower case to upper case in ASCII: 'a' is 97, and 97 - 32 = 65 is 'A'.
int upper_char(int c) { return c - 32; }
int compare_desc(int a, int b) { return b - a; }
int is_this(object ob) { return ob == this_object(); }
// Notes each element before it returns the key, so a test can check the order of the calls as well
// as the result.
int record(int x) { calls += ({ x }); return x % 2; }

void test_filter_arrays() {
    object other = load_object("/data/named_callbacks");
    // Each case holds the actual result, the expected one and a label. All the calls run while the
    // array is built, before the first comparison.
    mixed *cases = ({
        ({ filter(({ 1, 2, 3, 4 }), (: $1 % 2 :)), ({ 1, 3 }), "pointer" }),
        ({ filter(({ 1, 2, 3, 4 }), (: $1 > $2 :), 2), ({ 3, 4 }), "extra argument" }),
        ({ filter(({ }), (: 1 :)), ({ }), "empty" }),
        ({ filter(({ 1, 2, 3 }), "is_odd"), ({ 1, 3 }), "name in this object" }),
        ({ filter(({ 1, 2, 3 }), "is_odd", other), ({ 1, 3 }), "name in an object" }),
        ({ filter(({ 1, 2, 3 }), "is_odd", "/data/named_callbacks"), ({ 1, 3 }), "name in a named object" }),
        ({ filter(({ 1, 2, 3 }), "hidden_is_odd", other), ({ }), "a static function is out of reach" }),
        ({ filter(({ 1, 2 }), "no_such_function"), ({ }), "a missing function keeps nothing" }),
        ({ filter_array(({ 0, 1, 2.0, "" }), (: $1 :)), ({ 1, 2.0, "" }), "only the integer 0 drops" }),
    });
    foreach (mixed *c in cases) expect_eq(c[0], c[1], c[2]);
    // A clone of its own is given up here, because the callback's object does not survive the
    // walk.
    expect_eq(catch(filter(({ 1, 2 }), "destruct_self", clone_object("/data/named_callbacks"))),
              "*Object destructed during efun callback.\n", "the object went during the walk");
    expect_eq(catch(filter(({ 1 }), "is_odd", 5)),
              "*Bad argument 3 to filter()\nExpected: string or object Got: 5.\n", "unsuitable object");
}

void test_map_arrays_and_strings() {
    // For a string only the low byte of an integer result counts: 256 has low byte 0 and keeps the
    // character, while 'y' + 512 = 633 has low byte 121, which is 'y' again. In an array a missing
    // function gives 0 for each element.
    mixed *cases = ({
        ({ map(({ 1, 2, 3 }), (: $1 * $2 :), 10), ({ 10, 20, 30 }), "extra argument" }),
        ({ map_array(({ 1, 2 }), (: $1 + 1 :)), ({ 2, 3 }), "map_array" }),
        ({ map(({ }), (: 1 :)), ({ }), "empty" }),
        ({ map(({ 1, 2 }), "no_such_function"), ({ 0, 0 }), "nothing stops the mapping" }),
        ({ map("abc", (: $1 + 1 :)), "bcd", "string" }),
        ({ map("abc", (: $1 == 'b' ? 0 : 'x' :)), "xbx", "0 keeps the character" }),
        ({ map("abc", (: 256 :)), "abc", "a low byte of 0 keeps the character" }),
        ({ map("abc", (: 'y' + 512 :)), "yyy", "the low byte replaces it" }),
        ({ map("abc", function(int c) { return "z"; }), "abc", "a non-integer keeps the character" }),
        ({ map("ab", "upper_char"), "AB", "name" }),
        ({ map("ab", "upper_char", this_object()), "AB", "name in an object" }),
        ({ map("", (: 'x' :)), "", "empty string" }),
    });
    foreach (mixed *c in cases) expect_eq(c[0], c[1], c[2]);
    // The string form reports a bad object in its own words, unlike the message filter() gives for
    // an array.
    expect_eq(catch(map("ab", "upper_char", 5)), "*Bad argument 3 to map_string.\n");
}

void test_mappings() {
    // The callback gets the key, the value and then the extra arguments, so the first extra one is
    // $3. map replaces values and keeps keys: 3: 4 becomes 3: 7. With a missing function map keeps
    // the old values, but filter drops the entries.
    mixed *cases = ({
        ({ map(([ 1: 2, 3: 4 ]), (: $1 + $2 :)), ([ 1: 3, 3: 7 ]), "map" }),
        ({ map_mapping(([ 1: 2 ]), (: $2 * $3 :), 10), ([ 1: 20 ]), "map_mapping with an extra argument" }),
        ({ map(([ ]), (: 1 :)), ([ ]), "map of an empty mapping" }),
        ({ map(([ 1: 2 ]), "no_such_function"), ([ 1: 2 ]), "nothing keeps the values" }),
        ({ filter(([ 1: 1, 2: 0, 3: 5 ]), (: $2 :)), ([ 1: 1, 3: 5 ]), "filter" }),
        ({ filter_mapping(([ 1: 0, 2: 0, 3: 0 ]), (: $1 > $3 :), 1), ([ 2: 0, 3: 0 ]), "extra argument" }),
        ({ filter(([ 1: 1 ]), "no_such_function"), ([ ]), "nothing leaves the rest out" }),
    });
    foreach (mixed *c in cases) expect_eq(c[0], c[1], c[2]);
}

int grow_walked(mixed key, mixed value) {
    // Adds the 200 keys 100 to 299, enough to make the mapping grow while it is walked. Later
    // calls only write the same entries again.
    for (int i = 100; i < 300; i++) walked[i] = i;
    return 1;
}

// Empties `walked` in place: composing with an empty mapping removes every
// entry, freeing its nodes.
int empty_walked(mixed key, mixed value) {
    walked *= ([ ]);
    return 1;
}

void test_filter_of_a_mapping_that_the_callback_changes() {
    mapping alias;
    walked = ([ 1: "a", 2: "b", 3: "c" ]);
    // A second reference to the same mapping. Had the callback put a new mapping into `walked`,
    // the alias would still show three entries.
    alias = walked;
    expect_eq(filter(walked, "empty_walked"), ([ 1: "a", 2: "b", 3: "c" ]), "entries removed during the walk");
    expect_eq(alias, ([ ]), "the callback emptied the mapping itself");

    // Filled anew, since the callback before has emptied it.
    walked = ([ 1: "a", 2: "b", 3: "c" ]);
    expect_eq(filter(walked, "grow_walked"), ([ 1: "a", 2: "b", 3: "c" ]), "the entries it had");
    // The 3 old entries and the 200 added ones; the result of filter has only the old ones.
    expect_eq(sizeof(walked), 203, "the callback's entries are there");
    walked = ([ 1: "a", 2: "b" ]);
    // The callback adds its 200 entries to `walked`, while the result keeps the two keys map
    // started with.
    expect_eq(sizeof(map(walked, (: grow_walked :))), 2, "map works on its own copy");
}

void test_sort_array() {
    // The letters tell elements with equal keys apart, so the order among equals can be seen.
    mixed *pairs = ({ ({ 1, "a" }), ({ 0, "b" }), ({ 1, "c" }), ({ 0, "d" }), ({ 1, "e" }) });
    mixed *cases = ({
        ({ sort_array(({ 3, 1, 2 }), 1), ({ 1, 2, 3 }), "ascending" }),
        ({ sort_array(({ 3, 1, 2 }), -1), ({ 3, 2, 1 }), "descending" }),
        ({ sort_array(({ 3, 1, 2 }), (: $1 - $2 :)), ({ 1, 2, 3 }), "pointer" }),
        ({ sort_array(({ 3, 1, 2 }), "compare_desc"), ({ 3, 2, 1 }), "name" }),
        ({ sort_array(({ 3, 1, 2 }), (: ($1 - $2) * $3 :), -1), ({ 3, 2, 1 }), "extra argument" }),
        ({ sort_array(({ 2, 1 }), function(int x, int y) { return "x"; }), ({ 2, 1 }), "a non-integer result is 0" }),
        // The partition swaps the middle element to the front as pivot and
        // keeps equal elements behind it, so equal keys come out as
        // d b (key 0) and c a e (key 1).
        ({ sort_array(pairs, (: $1[0] - $2[0] :)),
           ({ ({ 0, "d" }), ({ 0, "b" }), ({ 1, "c" }), ({ 1, "a" }), ({ 1, "e" }) }), "quickSort order" }),
    });
    foreach (mixed *c in cases) expect_eq(c[0], c[1], c[2]);
    // The sort works on a copy; `pairs` still begins with the element it was written with.
    expect_eq(pairs[0], ({ 1, "a" }), "the argument keeps its order");
}

void test_unique_array() {
    // a and c are made with the same argument and b with another, so query_value puts a and c in
    // one group.
    object a = clone_object("/data/plain", 1), b = clone_object("/data/plain", 2), c = clone_object("/data/plain", 1);
    // $1 % 3 is 0 for 3 and 6, and 0 is the key skipped by default, so they are left out. With -1
    // as the key to skip they form a third group.
    mixed *cases = ({
        ({ unique_array(({ 1, 2, 3, 4, 5, 6 }), (: $1 % 3 :)), ({ ({ 1, 4 }), ({ 2, 5 }) }), "key 0 is skipped" }),
        ({ unique_array(({ 1, 2, 3, 4, 5, 6 }), (: $1 % 3 :), -1), ({ ({ 1, 4 }), ({ 2, 5 }), ({ 3, 6 }) }),
           "groups in order of their first element" }),
        ({ unique_array(({ "ab", "cd", "ae" }), (: $1[0..0] :)), ({ ({ "ab", "ae" }), ({ "cd" }) }), "strings" }),
        ({ unique_array(({ a, b, c }), "query_value"), ({ ({ a, c }), ({ b }) }), "name called in each object" }),
        ({ unique_array(({ a, 5, b }), "query_value"), ({ ({ a }), ({ b }) }), "non-objects get no key" }),
        ({ unique_array(({ }), (: 1 :)), ({ }), "empty" }),
    });
    foreach (mixed *x in cases) expect_eq(x[0], x[1], x[2]);
    // Destructed only after the comparisons, because the cases hold these objects and would show 0
    // in their place.
    foreach (object ob in ({ a, b, c })) destruct(ob);
}

void test_unique_mapping() {
    // Must be an array before record() appends to it, and empty so that only this walk is logged.
    calls = ({ });
    // The walk starts at 4, whose key is 0, then takes 3 with key 1; so 3 stands before 1 and 4
    // before 2 in their groups.
    expect_eq(unique_mapping(({ 1, 2, 3, 4 }), (: record :)), ([ 1: ({ 3, 1 }), 0: ({ 4, 2 }) ]),
              "each group from the last element to the first");
    expect_eq(calls, ({ 4, 3, 2, 1 }), "called from the last element to the first");
    // Only 1 fails $1 > 1 and gets key 0; 3 is met before 2.
    expect_eq(unique_mapping(({ 1, 2, 3 }), (: $1 > $2 :), 1), ([ 0: ({ 1 }), 1: ({ 3, 2 }) ]), "extra argument");
    expect_eq(unique_mapping(({ }), (: 1 :)), ([ ]), "empty");
}

void test_objects() {
    victims = ({ clone_object("/data/plain"), clone_object("/data/plain") });
    expect_true(contains(objects(), this_object()), "every object");
    expect_eq(objects((: $1 == this_object() :)), ({ this_object() }), "pointer");
    expect_eq(objects("is_this"), ({ this_object() }), "name in this object");
    expect_eq(objects("no_such_function"), 0, "a call that yields nothing");
    // The first call destructs both victims. Later calls find 0 in the array, which the test of v
    // skips, as destruct() needs an object.
    expect_eq(objects(function(object ob) {
                  foreach (object v in victims) if (v) destruct(v);
                  return ob == this_object();
              }), ({ this_object() }), "objects destructed by the callback are passed over");
    foreach (object ob in livings()) expect_true(living(ob), "livings");
}

void test_inventories() {
    object box = clone_object("/data/container"), a = clone_object("/data/movable"),
           b = clone_object("/data/container"), d = clone_object("/data/movable");
    a->go(box);
    b->go(box);
    d->go(b);
    expect_eq(all_inventory(box), ({ b, a }), "the most recently moved first");
    expect_eq(deep_inventory(box), ({ b, d, a }), "each object followed by its own inventory");
    expect_eq(all_inventory(a), ({ }), "empty");
    expect_eq(all_inventory(), ({ }), "the default is this object");
    // From the inside out, so no object still holds another when it is destructed.
    foreach (object ob in ({ d, b, a, box })) destruct(ob);
}

void test_errors_inside_callbacks() {
    function boom = (: error("boom\n") :);
    // Each call has its own catch, so an error ends only that efun and the next one still gets its
    // turn.
    mixed *cases = ({
        catch(filter(({ 1, 2 }), boom)),
        catch(filter(([ 1: 2 ]), boom)),
        catch(map(({ 1, 2 }), boom)),
        catch(map("ab", boom)),
        catch(map(([ 1: 2 ]), boom)),
        catch(sort_array(({ 1, 2, 3 }), boom)),
        catch(unique_array(({ 1, 2 }), boom)),
        catch(unique_mapping(({ 1, 2 }), boom)),
        catch(objects(boom)),
    });
    foreach (mixed err in cases) expect_eq(err, "*boom\n");
}
