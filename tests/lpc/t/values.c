// The value efuns in the running driver: strings, arrays, mappings,
// buffers, bit strings, conversions and mathematics, called directly and
// through efun pointers, with the limits of this mudlib's configuration.
inherit TEST_INHERIT;

// Takes the results of calls that are expected to fail inside catch; its value is not read.
mixed r;

void test_strings() {
    string s = "Hello, World";
    expect_eq(explode(s, ", "), ({ "Hello", "World" }));
    expect_eq(implode(explode(s, ", "), "+"), "Hello+World");
    expect_eq(lower_case(s) + upper_case(s), "hello, worldHELLO, WORLD");
    expect_eq(capitalize("x" + s), "XHello, World");
    // The flag 1 searches from the end, so the o at index 8 is found and not the one at 4.
    expect_eq(strsrch(s, 'o', 1), 8);
    expect_eq(replace_string(s, "o", "0", 2), "Hell0, W0rld");
    expect_eq(repeat_string("ab", 3), "ababab");
    expect_eq(pluralize("a knife"), "knives");
    expect_eq(strcmp("a", "b") < 0, 1);
    expect_eq(s, "Hello, World", "the argument is unchanged");
}

void test_efun_pointers() {
    function f = (: explode :), g = (: implode :), u = (: upper_case :);
    expect_eq(evaluate(f, "a b", " "), ({ "a", "b" }));
    expect_eq(evaluate(g, ({ "x", "y" }), "-"), "x-y");
    expect_eq(map(({ "a", "b" }), u), ({ "A", "B" }));
    // With a function implode folds the array: 1 + 2 is 3, then 3 + 3 is 6. A third argument is
    // the starting value, so the next line builds "a" + "b" + "c".
    expect_eq(implode(({ 1, 2, 3 }), (: $1 + $2 :)), 6);
    expect_eq(implode(({ "b", "c" }), (: $1 + $2 :), "a"), "abc");
}

void test_arrays() {
    int *a = allocate(3);
    expect_eq(a, ({ 0, 0, 0 }));
    expect_eq(catch(r = allocate(15001)), "*Illegal array size.\n", "the configured maximum");
    expect_eq(sizeof(allocate(15000)), 15000);
    expect_eq(member_array(2, ({ 1, 2, 3 })), 1);
    expect_eq(member_array('c', "abc"), 2);
    expect_eq(sort_array(({ "b", "a", "c" }), -1), ({ "c", "b", "a" }));
}

void test_mappings() {
    mapping m = ([ "a": 1, "b": 2 ]);
    // Both variables refer to one mapping, so the deletion through m must show in alias.
    mapping alias = m;
    // The order of keys and values is not fixed, hence the sorting before the comparison.
    expect_eq(sort_array(keys(m), 1), ({ "a", "b" }));
    expect_eq(sort_array(values(m), 1), ({ 1, 2 }));
    map_delete(m, "a");
    expect_eq(alias, ([ "b": 2 ]), "deleted in place");
    // Both keys are prefixes of the path, and the longer one wins.
    expect_eq(match_path(([ "/": 1, "/d/": 2 ]), "/d/x"), 2);
    expect_true(undefinedp(match_path(([ "/d/": 2 ]), "/e")), "no prefix");
    m = allocate_mapping(50);
    m[1] = 2;
    expect_eq(m, ([ 1: 2 ]));
}

void test_buffers() {
    buffer b = allocate_buffer(4);
    // The integer is stored high byte first: 0x41 is A and 0x44 is D.
    expect_eq(write_buffer(b, 0, 0x41424344), 1);
    expect_eq(read_buffer(b), "ABCD");
    expect_eq(to_int(b), 0x41424344);
    // Negative positions count from the end, so D becomes z and the last two bytes read "Cz".
    expect_eq(write_buffer(b, -1, "z"), 1);
    expect_eq(read_buffer(b, -2), "Cz");
    // Three bytes from index 2 would need a buffer of five. Nothing is written, as the checksum of
    // "ABCz" below confirms.
    expect_eq(write_buffer(b, 2, "xyz"), 0, "does not fit");
    // This is the bitwise complement of the usual CRC-32 of "abc", 891568578, as a signed number.
    expect_eq(crc32("abc"), -891568579);
    expect_eq(crc32(b), crc32("ABCz"));
}

void test_bits() {
    string s = set_bit("", 1199);
    // A character holds 6 bits, so bit 1199 falls in character 199 and the string is 200 long.
    expect_eq(strlen(s), 200);
    expect_eq(test_bit(s, 1199), 1);
    expect_eq(next_bit(s, 0), 1199);
    expect_eq(catch(r = set_bit("", 1201)), "*set_bit() bit requested: 1201 > maximum bits: 1200\n");
    // Clearing the bit keeps the length; a character with no bits set is a space.
    expect_eq(clear_bit(s, 1199), repeat_string(" ", 200));
}

void test_conversions_and_copy() {
    mixed *deep = ({ ({ 1 }), ([ "k": ({ 2 }) ]) });
    mixed *c = copy(deep);
    c[0][0] = 5;
    c[1]["k"][0] = 6;
    expect_eq(deep, ({ ({ 1 }), ([ "k": ({ 2 }) ]) }), "the original is untouched");
    // Parsing stops at the first non-digit and the float is truncated: 42 + 2.
    expect_eq(to_int("42 apples") + to_int(2.9), 44);
    expect_eq(to_float("2.5"), 2.5);
    expect_eq(refs("x"), -1);
}

void test_mathematics() {
    expect_eq(sqrt(9.0), 3.0);
    expect_eq(pow(2.0, 3.0), 8.0);
    // floor gives -1.0 and ceil gives a zero, so the sum shows that they round in different
    // directions.
    expect_eq(floor(-0.5) + ceil(-0.5), -1.0);
    expect_eq(catch(r = log(0.0)), "*math: log(x) with (x <= 0.0)\n");
    expect_eq(catch(r = acos(2.0)), "*math: acos(x) with (x > 1.0)\n");
}
