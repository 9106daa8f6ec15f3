// sprintf and printf: conversions, fields, justification and pad strings,
// at-sign conversions, %O of every kind of value, word-wrapped columns and
// tables continued at the format's newlines, the error texts and the result
// limit.
inherit TEST_INHERIT;

// Builds the expected text of an error that names its argument. The number counts from 0 and is -1
// when the format fails before it has got to an argument.
#define ERR(text, arg) ("*(s)printf(): " + text + " (arg: " + arg + ")\n")

class pair { int left; string right; }

// Wraps 1 in n arrays, so nested(2) is ({ ({ 1 }) }) and nested(0) is plain 1.
mixed nested(int n) {
    mixed v = 1;
    while (n--) v = ({ v });
    return v;
}

// Many formats end in a bar because padding at the very end can be dropped: "%-5d" gives "42",
// while "%-5d|" gives "42   |". A left-justified string keeps its blanks there, unless it ends in
// a newline.
void test_fields_and_justification() {
    // In centring, an odd blank goes to the left: 1 in six columns gets three blanks before it and
    // two after. Pad strings repeat and are cut to fit, so five places of 'ab' become "ababa". A
    // negative width given through * counts as no width, and a precision of 0 as no precision.
    // "%:5s" sets width and precision together, so it cuts as well as pads.
    mixed *cases = ({
        ({ sprintf("%5d", 42), "   42" }),
        ({ sprintf("%-5d|", 42), "42   |" }),
        ({ sprintf("%-5d", 42), "42" }),
        ({ sprintf("%|8s", "abcd"), "  abcd  " }),
        ({ sprintf("%-5s", "ab"), "ab   " }),
        ({ sprintf("%-5s", "ab\n"), "ab\n" }),
        ({ sprintf("%|7d|", 1), "   1   |" }),
        ({ sprintf("%|6d|", 1), "   1  |" }),
        ({ sprintf("%'ab'7s", "xy"), "ababaxy" }),
        ({ sprintf("%-'ab'7s|", "xy"), "xyababa|" }),
        ({ sprintf("%'\\''4d", 7), "'''7" }),
        ({ sprintf("%05d", 42), "00042" }),
        ({ sprintf("%2s", "long"), "long" }),
        ({ sprintf("%*d", 5, 42), "   42" }),
        ({ sprintf("%-*d|", 4, 1), "1   |" }),
        ({ sprintf("%*d|", -3, 1), "1|" }),
        ({ sprintf("%:5s", "abcdefgh"), "abcde" }),
        ({ sprintf("%.3s", "abcdef"), "abc" }),
        ({ sprintf("%5.2s|", "abc"), "   ab|" }),
        ({ sprintf("%.0s", "abc"), "abc" }),
        ({ sprintf("100%% %s%%", "sure"), "100% sure%" }),
        ({ sprintf(""), "" }),
        ({ sprintf("a\nb"), "a\nb" }),
    });
    foreach (mixed *c in cases) expect_eq(c[0], c[1]);
}

void test_numbers_and_characters() {
    // -1 in hexadecimal shows that integers are 32 bits wide. -1.25 lies exactly between two
    // results with one decimal and goes to the even digit, -1.2, whereas 1.26 is rounded up to
    // 1.3. A precision on %d sets the least number of digits, so 7 becomes 007.
    mixed *cases = ({
        ({ sprintf("%d %i", -7, 3), "-7 3" }),
        ({ sprintf("%+d % d %+d", 5, 5, -5), "+5  5 -5" }),
        ({ sprintf("%x %X %o", 255, 255, 8), "ff FF 10" }),
        ({ sprintf("%x", -1), "ffffffff" }),
        ({ sprintf("%c%c", 65, 66), "AB" }),
        ({ sprintf("%f", 1.5), "1.500000" }),
        ({ sprintf("%.2f|%8.1f", 2.0, -1.25), "2.00|    -1.2" }),
        ({ sprintf("%.*f", 1, 1.26), "1.3" }),
        ({ sprintf("%.3d", 7), "007" }),
        ({ sprintf("%d", -2147483648), "-2147483648" }),
    });
    foreach (mixed *c in cases) expect_eq(c[0], c[1]);
}

void test_at_sign_and_zero() {
    expect_eq(sprintf("%@d", ({ 1, 2, 3 })), "123");
    // The field applies to the elements one by one, so both are padded to three columns as long as
    // text follows.
    expect_eq(sprintf("%@-3d|", ({ 1, 2 })), "1  2  |");
    expect_eq(sprintf("%@-3d", ({ 1, 2 })), "1  2", "no pad after the last element at the end");
    expect_eq(sprintf("[%@d]", ({ })), "[]");
    // The comma is literal text after the conversion and appears once, not after each element.
    expect_eq(sprintf("%@s,", ({ "a", 0, "b" })), "a0b,");
    // The number 0 is accepted by %s and printed as "0"; test_errors shows that 1 is refused.
    expect_eq(sprintf("%s", 0), "0");
    expect_eq(sprintf("%3s|", 0), "  0|");
}

void test_values() {
    class pair p = new(class pair, left: 4, right: "r");
    object named = load_object("/data/named"), doomed = clone_object("/data/plain");
    string deep;
    // The texts are compared exactly, layout included. Each level of nesting indents by two
    // blanks, a mapping has a comma after its last entry and an array has none. The float 2.0
    // prints like the integer 2. An object may be followed by a name in quotes; for name_loop the
    // error raised while the name was being worked out stands in its place, with its newline.
    mixed *cases = ({
        ({ ({ 1, 2 }), "({ /* sizeof() == 2 */\n  1,\n  2\n})" }),
        ({ ({ }), "({ })" }),
        ({ ([ ]), "([ ])" }),
        ({ ([ "a": 1 ]), "([ /* sizeof() == 1 */\n  \"a\" : 1,\n])" }),
        ({ ([ "k": ({ 1 }) ]), "([ /* sizeof() == 1 */\n  \"k\" : ({ /* sizeof() == 1 */\n    1\n  }),\n])" }),
        ({ ({ ([ 1: 2 ]) }), "({ /* sizeof() == 1 */\n  ([ /* sizeof() == 1 */\n    1 : 2,\n  ])\n})" }),
        ({ 1.5, "1.5" }),
        ({ 2.0, "2" }),
        ({ "str", "\"str\"" }),
        ({ -3, "-3" }),
        ({ p, "CLASS( 2 elements\n  4,\n  \"r\"\n )" }),
        ({ (: time :), "(: time :)" }),
        ({ (: sprintf, "a" :), "(: sprintf, \"a\" :)" }),
        ({ allocate_buffer(3), "<buffer>" }),
        ({ this_object(), "t/sprintf" }),
        ({ named, "data/named (\"a named thing\")" }),
        ({ load_object("/data/name_loop"),
           "data/name_loop (\"*Illegal to use sprintf() within the object_name() master call.\n\")" }),
    });
    foreach (mixed *c in cases) expect_eq(sprintf("%O", c[0]), c[1], c[1]);
    expect_eq(sprintf("%-12O|", "ab"), "\"ab\"        |", "%O is justified like %s");
    // The variable still exists after this but reads as 0, and that is what %O prints.
    destruct(doomed);
    expect_eq(sprintf("%O", doomed), "0", "a destructed object");
    deep = sprintf("%O", nested(12));
    // The second condition looks for the line of the innermost 1, which has to be missing if the
    // output was cut short.
    expect_true(has_text(deep, "...") && !has_text(deep, " 1\n"), "values nested too deep print as ...");
}

void test_columns() {
    // "jumps over" fills the ten columns exactly, while "The quick brown" would need 15 and breaks
    // before the last word.
    expect_eq(sprintf("%-=10s\n", "The quick brown fox jumps over the lazy dog"),
              "The quick\nbrown fox\njumps over\nthe lazy\ndog\n");
    expect_eq(sprintf("%-=10s", "The quick brown fox"), "The quick\nbrown fox", "the end of the format continues too");
    // The continuation lines carry just the rest of the first column; the bars are printed once,
    // on the first line.
    expect_eq(sprintf("%-=4s|%-=4s|\n", "aaa bbb ccc", "1 2"), "aaa |1 2 |\nbbb\nccc\n");
    // Both texts break after five characters' worth of input cannot fit in three. On the second
    // line c is padded to three columns and one more blank stands for the literal space, which
    // keeps 3 under 1.
    expect_eq(sprintf("%-=3s %-=3s\n", "a b c", "1 2 3"), "a b 1 2\nc   3\n", "side by side");
    expect_eq(sprintf("%=6s\n", "ab cd"), " ab cd\n", "right-justified, short");
    expect_eq(sprintf("%=6s\n", "ab cdefgh"), "    ab\ncdefgh\n");
    expect_eq(sprintf("%-=4s\n", "abcdefgh"), "abcd\nefgh\n", "a word longer than the line is cut");
    expect_eq(sprintf("%-=8s\n", "one\ntwo three"), "one\ntwo\nthree\n", "a newline ends a line");
    // The lines are broken at 4 and not at the field width of 10: "ab cd" needs five, so every
    // word gets its own line.
    expect_eq(sprintf("%-=10.4s\n", "ab cd ef"), "ab\ncd\nef\n", "the precision is the line width");
    expect_eq(sprintf("%-=20s\n", "A sentence of words."), "A sentence of words.\n");
}

void test_tables() {
    // The precision is the number of columns, here three of 9 / 3 = 3 characters. Five entries
    // need two rows and are filled in downwards: a and b, then c and d, then e.
    expect_eq(sprintf("%#-9.3s\n", "a\nb\nc\nd\ne"), "a  c  e\nb  d\n");
    // Without a precision the number of columns is worked out from the entries: here two, of 20 /
    // 2 = 10 characters.
    expect_eq(sprintf("%#-20s\n", "one\ntwo\nthree\nfour"), "one       three\ntwo       four\n");
    expect_eq(sprintf("%#-20.0s\n", "one\ntwo\nthree\nfour"), "one       three\ntwo       four\n",
              "precision 0 is no precision");
    expect_eq(sprintf("%#-20.*s\n", -2, "one\ntwo\nthree\nfour"), "one       three\ntwo       four\n",
              "a negative * precision is no precision");
    // 10 / 3 gives columns of three, and the one character left over is padded at the end of the
    // row.
    expect_eq(sprintf("%#'.'-10.3s|\n", "a\nb\nc"), "a..b..c...|\n", "a pad string fills the row");
    expect_eq(sprintf("%#-12.5s\n", "x\ny"), "x y\n", "fewer lines than columns");
    expect_eq(sprintf("%#-10s", ""), "", "no lines");
}

void test_errors() {
    // The calls are wrapped in function pointers so that they run inside the catch below; written
    // directly, the first would raise its error while the table is being built. The texts come in
    // two forms, as a wrong type for %d, %f or %x is reported without an argument number. They are
    // matched literally, spelling included.
    mixed *cases = ({
        ({ (: sprintf("%d") :), ERR("More arguments specified than passed.", 0) }),
        ({ (: sprintf("%d %d", 1) :), ERR("More arguments specified than passed.", 1) }),
        ({ (: sprintf("%*d", "x", 1) :), ERR("Incorrect argument type to *.", 0) }),
        ({ (: sprintf("%.d", 1) :), ERR("Expected presision not found.", -1) }),
        ({ (: sprintf("%y", 1) :), ERR("Error in format string.", 0) }),
        ({ (: sprintf("abc%") :), ERR("Error in format string.", -1) }),
        ({ (: sprintf("%s", 1) :), ERR("Incorrect argument to type %s.", 0) }),
        ({ (: sprintf("%-=s", "a") :), ERR("Column/table mode requires a field size.", 0) }),
        ({ (: sprintf("%#s", "a") :), ERR("Column/table mode requires a field size.", 0) }),
        ({ (: sprintf("%'ab") :), ERR("Unexpected end of format string.", -1) }),
        ({ (: sprintf("%''s", "x") :), ERR("Null pad string specified.", -1) }),
        ({ (: sprintf("%@d", 1) :), ERR("Array expected.", 0) }),
        ({ (: sprintf("%d", "x") :), "*ERROR: (s)printf(): Incorrect argument type to %d.\n" }),
        ({ (: sprintf("%f", 1) :), "*ERROR: (s)printf(): Incorrect argument type to %f.\n" }),
        ({ (: sprintf("%x", 1.0) :), "*ERROR: (s)printf(): Incorrect argument type to %x.\n" }),
        ({ (: printf("%d") :), ERR("More arguments specified than passed.", 0) }),
    });
    foreach (mixed *c in cases) expect_eq(catch(evaluate(c[0])), c[1], c[1]);
}

void test_result_limit() {
    // Three copies make 60000 characters and fit under the limit of 65535. The fourth would make
    // 80000, so the error names argument 3.
    string big = sprintf("%20000s", "");
    expect_eq(sizeof(sprintf("%65535s", "")), 65535);
    expect_eq(catch(sprintf("%65536s", "")), ERR("BUFF_SIZE overflowed...", 0));
    expect_eq(catch(sprintf("%s%s%s%s", big, big, big, big)), ERR("BUFF_SIZE overflowed...", 3));
    expect_eq(catch(sprintf("%.70000f", 1.0)), ERR("BUFF_SIZE overflowed...", 0));
    // An element prints as two blanks, 0, a comma and a newline, so 14000 of them need about 70000
    // characters.
    expect_eq(catch(sprintf("%@O", ({ allocate(14000) }))), ERR("BUFF_SIZE overflowed...", 0));
}

void test_printf_without_command_giver() {
    expect_eq(printf("%s and %d\n", "text", 1), 0, "nothing happens without a command giver");
}
