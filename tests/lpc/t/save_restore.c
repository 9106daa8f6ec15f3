// Saved objects and the value text: save_variable and restore_variable
// forms and errors, save_object / restore_object through /data/saver with
// its inherits and static variables, file names, bad save files, and saves
// that fail.
inherit TEST_INHERIT;

#define SAVER "/data/saver"
// A macro, so that FIX "empty" joins with the literal beside it into one path when compiled.
#define FIX "/fixture/save/"
// 25 levels are still saved; the 26th raises this error.
#define TOO_DEEP "*Mappings and/or arrays nested too deep (25) for save_object\n"

// Saved by position, without the member names: left 4 and right "r" become (/4,"r",/). Changing
// the order of the members changes the text.
class pair { int left; string right; }

// n arrays nested in one another around the number 1.
mixed nested(int n) {
    // nested(0) is the plain number 1 and nested(2) is ({ ({ 1 }) }), so n is exactly the number
    // of levels.
    mixed v = 1;
    while (n--) v = ({ v });
    return v;
}

// A float too large for single precision.
float infinity() {
    // Ends at 1e40, beyond the single-precision maximum of about 3.4e38, so the product overflows
    // to infinity.
    float f = 1.0;
    for (int i = 0; i < 40; i++) f *= 10.0;
    return f;
}

object new_saver() { return clone_object(SAVER); }

void test_save_variable_forms() {
    class pair p = new(class pair, left: 4, right: "r");
    // Each row is a value and its text. A comma follows each element, the last one too. A newline
    // is written as a bare CR, so a real CR needs a backslash to stay distinct. Objects, functions
    // and buffers give no text at all, which leaves an empty place in an array. Floats keep their
    // point, as in "123456.", so that they read back as floats.
    mixed *cases = ({
        ({ ({ 1, "a", ([ 2: 3 ]), 1.5 }), "({1,\"a\",([2:3,]),1.50000,})" }),
        ({ this_object(), "" }),
        ({ (: time :), "" }),
        ({ allocate_buffer(2), "" }),
        ({ ({ this_object() }), "({,})" }),
        ({ -2147483648, "-2147483648" }),
        ({ 1.0, "1.00000" }),
        ({ 0.5, "0.500000" }),
        ({ 10000000000.0, "1.00000e+10" }),
        ({ 123456.0, "123456." }),
        ({ "x\ny\"z\\", "\"x\ry\\\"z\\\\\"" }),
        ({ "a\rb", "\"a\\\rb\"" }),
        ({ ({ }), "({})" }),
        ({ ([ ]), "([])" }),
        ({ p, "(/4,\"r\",/)" }),
        ({ 0, "0" }),
    });
    foreach (mixed *c in cases) expect_eq(save_variable(c[0]), c[1], c[1]);
    expect_eq(save_variable(infinity()), "inf");
    expect_eq(save_variable(-infinity()), "-inf");
}

void test_values_round_trip() {
    class pair p = new(class pair, left: -1, right: "\r\n");
    // Infinity minus infinity is NaN. It isn't equal to itself, so the check below compares saved
    // texts, not values.
    mixed nan = infinity() - infinity();
    mixed *values = ({
        ({ 1, "a", ([ 2: 3 ]), 1.5 }),
        ([ "k": ({ 1, ([ "in": "side" ]) }), 7: "seven", 2.5: 0, ({ }): 1 ]),
        -2147483648, 2147483647, 0.000123, 123456.0, -98765.4,
        "quote \" backslash \\ newline \n cr \r end",
        "", ({ 0, 0 }), nested(25), infinity(), -infinity(),
    });
    foreach (mixed v in values) {
        mixed back = restore_variable(save_variable(v));
        expect_eq(back, v, save_variable(v));
    }
    expect_eq(save_variable(restore_variable(save_variable(p))), save_variable(p), "class values");
    expect_true(classp(restore_variable(save_variable(p))), "a class value reads as one");
    expect_eq(save_variable(restore_variable(save_variable(nan))), save_variable(nan), "NaN");
}

void test_restore_variable_texts() {
    // A missing element, key or value reads as 0, and of two equal keys the last wins. 4294967297
    // is 2^32 + 1 and wraps to 1. Reading a number stops at the first character that doesn't fit,
    // so "12abc" is 12. Closing marks inside a string don't end the array around it.
    mixed *cases = ({
        ({ "", 0 }), ({ "abc", 0 }), ({ "({1,,2,})", ({ 1, 0, 2 }) }), ({ "1.5e+2", 150.0 }),
        ({ "1.5e-1", 0.15 }), ({ "12abc", 12 }), ({ "-7", -7 }), ({ "4294967297", 1 }),
        ({ "({1,2,/)", ({ 1, 2 }) }), ({ "([:1,2:,])", ([ 0: 1, 2: 0 ]) }),
        ({ "([\"a\":1,\"a\":2,])", ([ "a": 2 ]) }), ({ "\"a\rb\"", "a\nb" }), ({ "\"a\\\rb\"", "a\rb" }),
        ({ "\"q\\\"\"", "q\"" }), ({ "({\"}),\",})", ({ "})," }) }),
    });
    foreach (mixed *c in cases) expect_eq(restore_variable(c[0]), c[1], c[0]);
    expect_eq(typeof(restore_variable("1.5")), "float");
    expect_eq(typeof(restore_variable("7")), "int");
}

void test_restore_variable_errors() {
    // Each closing part ends in a comma because it is an element of the array around it.
    string open25 = "", close25 = "";
    mixed *cases;
    for (int i = 0; i < 25; i++) {
        open25 += "({";
        close25 += "}),";
    }
    // The kind reported depends on where the fault is met: an unclosed string is "string" by
    // itself or as a mapping key, but "array" inside an array. The last row wraps 25 levels in one
    // more and so goes over the limit.
    cases = ({
        ({ "1e5", "numeric" }), ({ "-x", "numeric" }), ({ "-", "numeric" }), ({ "1.5e", "numeric" }),
        ({ "({1e5,})", "numeric" }),
        ({ "(x", "general" }), ({ "(", "general" }),
        ({ "({1,2", "array" }), ({ "({1,2})", "array" }), ({ "({x,})", "array" }), ({ "({\"a,})", "array" }),
        ({ "({1,})x", "array" }), ({ "({(x,})", "array" }),
        ({ "([1:2,})", "mapping" }), ({ "([1,2,])", "mapping" }), ({ "([1:2", "mapping" }),
        ({ "\"abc", "string" }), ({ "\"a\"b", "string" }), ({ "\"a\\", "string" }), ({ "([\"a:1,])", "string" }),
        ({ "({" + open25 + "1," + close25 + "})", "array" }),
    });
    foreach (mixed *c in cases)
        expect_eq(catch(restore_variable(c[0])), "*restore_object(): Illegal " + c[1] + " format.\n", c[0]);
    expect_eq(restore_variable("(/1,2"), 0, "a malformed class value alone gives 0");
    // The slice cuts the final comma, since the outermost array is no element of another.
    expect_eq(restore_variable(open25 + "1," + close25[0..<2]), nested(25), "25 levels read");
}

void test_nesting_limit() {
    object ob = new_saver();
    expect_eq(catch(save_variable(nested(26))), TOO_DEEP);
    // One mapping around 25 arrays makes 26 levels.
    expect_eq(catch(save_variable(([ 1: nested(25) ]))), TOO_DEEP, "a mapping counts as a level");
    ob->set_values(1, "kept", nested(25), 0, 0.0, 0);
    expect_eq(ob->save("/save/deep"), 1, "25 levels save");
    // The new values must not reach the old file: the text goes to a ".tmp" file first, and the
    // error strikes before that replaces the save. Restoring below therefore brings back "kept".
    ob->set_values(2, "lost", nested(26), 0, 0.0, 0);
    expect_eq(catch(ob->save("/save/deep")), TOO_DEEP);
    expect_eq(file_size("/save/deep.o.tmp"), -1, "no temporary file is left");
    expect_eq(ob->restore("/save/deep"), 1);
    expect_eq(ob->query_values()[0..2], ({ 1, "kept", nested(25) }), "the previous file is intact");
    destruct(ob);
}

void test_save_and_restore_object() {
    object ob = new_saver(), other = new_saver();
    string text = "x\ny\"z\\ and \r";
    ob->set_base(-2147483648, 11, "base");
    // Three of these don't reach the file: the first 0, since zeros are left out by default, the
    // 12, which goes to a static variable, and the object.
    ob->set_values(0, text, ([ "list": ({ 1, 2.5, "s" }), 3: ([ ]) ]), 12, 0.25, this_object());
    ob->set_hidden(13);
    expect_eq(ob->save("/save/object"), 1);
    expect_true(file_size("/save/object.o") > 0);
    // These values differ from the saved ones, so whatever shows up after restoring can be traced
    // to the file, to clearing or to a variable left alone.
    other->set_values(99, "old", 0, 7, 9.0, 0);
    other->set_base(5, 6, "old");
    other->set_hidden(8);
    expect_eq(other->restore("/save/object"), 1);
    expect_eq(other->query_base(), ({ -2147483648, 6, "base" }), "static variables stay");
    expect_eq(other->query_values(), ({ 0, text, ([ "list": ({ 1, 2.5, "s" }), 3: ([ ]) ]), 7, 0.25, 0 }),
              "objects save as nothing and read as 0");
    expect_eq(other->query_hidden(), 8, "a static inherit is neither saved nor restored");
    expect_eq(other->undefined_values(), ({ 1, 0, 0 }), "a zero that was not saved reads as undefined");
    destruct(ob);
    destruct(other);
}

void test_restore_keep() {
    object ob = new_saver();
    // Just the 4 and the float 0.0 of these values are written, as integer, string and array
    // variables holding 0 are left out.
    ob->set_values(4, 0, 0, 0, 0.0, 0);
    ob->set_base(0, 0, 0);
    expect_eq(ob->save("/save/keep"), 1);
    // With keep set, the 1 becomes 4 and the 1.5 becomes 0.0, while the rest survives. Without it
    // the string and the array are cleared as well, but the static 3 still stands.
    ob->set_values(1, "unmentioned", ({ 2 }), 3, 1.5, 0);
    expect_eq(ob->restore("/save/keep", 1), 1);
    expect_eq(ob->query_values()[0..4], ({ 4, "unmentioned", ({ 2 }), 3, 0.0 }), "keep leaves the rest; a float 0.0 is saved");
    expect_eq(ob->restore("/save/keep"), 1);
    expect_eq(ob->query_values()[0..4], ({ 4, 0, 0, 3, 0.0 }), "without keep the rest becomes 0");
    expect_eq(ob->undefined_values(), ({ 0, 1, 1 }));
    destruct(ob);
}

void test_save_zeros() {
    object ob = new_saver(), other = new_saver();
    ob->set_values(0, "s", 0, 0, 0.0, 0);
    expect_eq(ob->save("/save/zeros", 1), 1);
    // The 8 tells the cases apart: it gives way to a 0 that is in the file, and stays when the
    // file doesn't mention the variable.
    other->set_values(8, 0, 0, 0, 0.0, 0);
    expect_eq(other->restore("/save/zeros", 1), 1);
    expect_eq(other->query_values()[0], 0, "a saved zero is restored with keep set");
    expect_eq(ob->save("/save/zeros"), 1);
    other->set_values(8, 0, 0, 0, 0.0, 0);
    other->restore("/save/zeros", 1);
    expect_eq(other->query_values()[0], 8, "without the flag zeros are left out");
    destruct(ob);
    destruct(other);
}

void test_file_names() {
    object ob = new_saver();
    // One ending, ".c" or ".o", is removed before ".o" is added, so "names_b.c" goes to
    // "names_b.o". The slice below takes the seven characters before the ending.
    foreach (string name in ({ "names_a", "names_b.c", "names_c.o" })) {
        expect_eq(ob->save("/save/" + name), 1, name);
        expect_true(file_size("/save/" + name[0..6] + ".o") > 0, name + " saves as .o");
    }
    // Just the ".c" is removed, so "names_d.o" gets a second ".o".
    expect_eq(ob->save("/save/names_d.o.c"), 1);
    expect_true(file_size("/save/names_d.o.o") > 0, "a .o before .c stays");
    expect_eq(ob->restore("/save/names_c.c"), 1, "restore names files the same way");
    expect_eq(ob->restore("/save/no_such_file"), 0, "a missing file gives 0");
    expect_eq(ob->restore(FIX "empty"), 0, "an empty file gives 0");
    // A refused path raises an error, unlike a missing or empty file, which gives 0.
    expect_eq(catch(ob->save("/refused/x")), "*Denied write permission in save_object().\n");
    expect_eq(catch(ob->restore("/refused/x")), "*Denied read permission in restore_object().\n");
    expect_eq(ob->save_after_destruct("/save/destructed"), 0, "a destructed object saves nothing");
    expect_eq(file_size("/save/destructed.o"), -1);
}

void test_failed_saves() {
    object ob = new_saver();
    ob->set_values(1, "s", 0, 0, 0.0, 0);
    // Directories where the save file and the temporary file would go.
    mkdir("/save/blocked.o");
    // The file inside shows later that the failed save left the directory's contents alone.
    write_file("/save/blocked.o/keep", "kept\n", 1);
    mkdir("/save/tmp_blocked.o.tmp");
    // The temporary file can be written here, but renaming it onto a directory fails.
    expect_eq(ob->save("/save/blocked"), 0, "a failed rename returns 0");
    expect_eq(read_file("/save/blocked.o/keep"), "kept\n", "what was there stays");
    expect_eq(file_size("/save/blocked.o.tmp"), -1, "the temporary file is removed");
    expect_eq(catch(ob->save("/save/tmp_blocked")), "*Could not open /save/tmp_blocked.o.tmp for a save.\n");
    // A size of -2 means a directory: what occupies the temporary name must still be there after
    // the failed open.
    expect_eq(file_size("/save/tmp_blocked.o.tmp"), -2, "a file that was not opened is not removed");
    destruct(ob);
}

void test_saved_file_text() {
    object ob = clone_object("/data/save_small");
    ob->set("x\ny\"z");
    expect_eq(ob->save("/save/small"), 1);
    // The first line names the program, then comes one "name value" line per variable. The newline
    // inside the string is stored as CR, which keeps the value on its line.
    expect_eq(read_file("/save/small.o"), "#/data/save_small.c\ns \"x\ry\\\"z\"\n");
    expect_eq(ob->save("/save/small", 1), 1);
    expect_eq(read_file("/save/small.o"), "#/data/save_small.c\na 0\ns \"x\ry\\\"z\"\n", "with zeros");
    destruct(ob);
}

void test_bad_save_files() {
    object ob = new_saver();
    mixed *cases = ({
        ({ "bad_number", "numeric" }), ({ "bad_string", "string" }), ({ "bad_general", "general" }),
        ({ "bad_mapping", "mapping" }), ({ "bad_class", "class" }),
    });
    foreach (mixed *c in cases)
        expect_eq(catch(ob->restore(FIX + c[0])),
                  "*restore_object(): Illegal " + c[1] + " format while restoring m.\n", c[0]);
    // The 1 must be gone after the failed restore: variables are cleared before the lines are
    // read, so an error leaves the object partly restored, not as it was.
    ob->set_base(1, 0, "n");
    expect_eq(catch(ob->restore(FIX "bad_line")), "*restore_object(): Illegal array format while restoring m.\n");
    expect_eq(ob->query_values()[0..2], ({ 5, "ok", 0 }), "lines before the bad one are restored");
    expect_eq(ob->query_base()[0], 0, "lines after it are not");
    expect_eq(catch(ob->restore(FIX "empty_line")), "*restore_object(): Illegal file format.\n");
    expect_eq(catch(ob->restore(FIX "long_name")), "*restore_object(): Illegal file format.\n", "a name of 100 characters");
    // 2, 3 and 4 go into static places and must survive the restore; the 1 expected below comes
    // from the file.
    ob->set_values(0, 0, 0, 2, 0.0, 0);
    ob->set_hidden(3);
    ob->set_base(0, 4, 0);
    expect_eq(ob->restore(FIX "ignored"), 1);
    expect_eq(({ ob->query_values()[0], ob->query_values()[3], ob->query_hidden(), ob->query_base()[1] }),
              ({ 1, 2, 3, 4 }), "unknown names, comments and static variables are skipped");
    expect_eq(ob->restore(FIX "nul"), 1);
    // The 5 stands before the zero byte; the base value stays cleared.
    expect_eq(({ ob->query_values()[0], ob->query_base()[0] }), ({ 5, 0 }), "a zero byte ends the file");
    expect_eq(ob->restore(FIX "carriage_returns"), 1);
    expect_eq(({ ob->query_values()[1], ob->query_base()[2] }), ({ "a\nb", "c\rd" }),
              "a bare CR reads as a newline, an escaped one as CR");
    destruct(ob);
}
