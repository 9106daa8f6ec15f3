// The diagnostic reports against the golden texts of /fixture/golden, with
// the figures that vary masked (mud_status in both forms, debug_info in each
// form, program_info, dumpallobj), the sums they report, and their errors.
inherit TEST_INHERIT;
inherit "/inherit/scratch";

#define GOLDEN "/fixture/golden/"
#define PROBE "/data/diag_probe"
#define TEST_FILE "/.orvex_test_file"

// s with every number, and the blanks that pad it, shown as " N" (or "N"
// when no blank pads it): the figures vary, the shape of the lines does not.
private string masked(string s) {
    mixed *parts = reg_assoc(s, ({ " *-?[0-9]+" }), ({ 1 }));
    string out = "";
    for (int i = 0; i < sizeof(parts[0]); i++) {
        string p = parts[0][i];
        out += !parts[1][i] ? p : p[0] == ' ' ? " N" : "N";
    }
    return out;
}

private string golden(string name) { return read_file(GOLDEN + name); }

// The lines of s that begin with `prefix`.
private string *lines_from(string s, string prefix) {
    return filter(explode(s, "\n"), (: $1[0..sizeof($2) - 1] == $2 :), prefix);
}

// The words of a line, blanks and tabs taken as separators.
private string *words(string line) {
    return filter(explode(replace_string(line, "\t", " "), " "), (: $1 != "" :));
}

private int is_number(string w) { return sizeof(w) && to_int(w) + "" == w; }

void test_mud_status_short_form() {
    string text = mud_status();
    int sum, total;
    expect_eq(masked(text), golden("mud_status.txt"));
    expect_eq(mud_status(0), text, "the default form");
    // Every line with a count and its bytes adds the bytes to the total.
    foreach (string line in explode(text, "\n")) {
        string *w = words(line);
        int at = member_array(1, map(w, (: $1[sizeof($1) - 1..] == ":" :)));
        if (at < 0 || at + 2 >= sizeof(w) || !is_number(w[at + 1]) || !is_number(w[at + 2])) continue;
        sum += to_int(w[at + 2]);
    }
    total = to_int(words(lines_from(text, "Total:")[0])[1]);
    expect_true(sum > 0, "the tables hold something");
    expect_eq(total, sum, "the total is the sum of the bytes (no reserve is held)");
    expect_eq(memory_info(), total, "memory_info() reports the same total");
}

void test_mud_status_verbose_form() {
    string text, *cwd;
    rm(TEST_FILE);
    text = mud_status(1);
    cwd = lines_from(text, "current working directory: ");
    expect_eq(sizeof(cwd), 1);
    text = replace_string(text, cwd[0], "current working directory: <cwd>");
    // Whether this driver has a swap file depends on the drivers beside it.
    foreach (string line in lines_from(text, "No swap file") + lines_from(text, "Freed bytes:"))
        text = replace_string(text, line, "<swap file>");
    expect_eq(masked(text), golden("mud_status_verbose.txt"));
    expect_eq(file_size(TEST_FILE), -1, "the test file is removed again");
}

void test_mud_status_leaves_a_file_of_the_test_name_alone() {
    write_file(TEST_FILE, "keep me\n", 1);
    expect_eq(lines_from(mud_status(1), "Open")[0], "Open file test failed: File exists");
    expect_eq(read_file(TEST_FILE), "keep me\n", "the file is neither emptied nor removed");
    rm(TEST_FILE);
}

void test_debug_info_forms() {
    // Three fresh clones: the middle one has a neighbour on each side in
    // the object list.
    object a = clone_object(PROBE), b = clone_object(PROBE), c = clone_object(PROBE);
    expect_eq(masked(debug_info(0, b)), golden("debug_info_0.txt"));
    expect_true(has_text(debug_info(0, b), "next_all    : OBJ(/" + file_name(a)[1..] + ")\n"), "the next object");
    expect_true(has_text(debug_info(0, b), "in object list: OBJ(/" + file_name(c)[1..] + ")\n"), "the previous one");
    expect_true(has_text(debug_info(0, c), "This object is the head of the object list.\n"), "the newest object");
    expect_eq(masked(debug_info(1, b)), golden("debug_info_1.txt"));
    expect_eq(debug_info(2, load_object(PROBE)), golden("debug_info_2.txt"), "the variables as sprintf shows them");
    foreach (int bad in ({ -1, 3, 100 }))
        expect_eq(catch(debug_info(bad, b)), "*Bad argument 1 to debug_info()\n", "" + bad);
    foreach (object ob in ({ a, b, c })) destruct(ob);
}

void test_program_info() {
    object ob = load_object(PROBE);
    string one = program_info(ob), all = program_info();
    object clone = clone_object(PROBE);
    int code, size, total, everything;
    expect_eq(masked(one), golden("program_info.txt"));
    expect_eq(masked(all), golden("program_info.txt"), "every blueprint");
    sscanf(debug_info(1, ob), "%*sprogram size %d\n%*stotal size %d", code, size);
    sscanf(one, "%*stotal size: %d", total);
    sscanf(all, "%*stotal size: %d", everything);
    expect_true(has_text(one, "code size: " + code + "\n"), "the one program's code");
    expect_eq(total, size, "the one program's block");
    expect_true(everything > total, "the sum over every blueprint");
    expect_eq(program_info(clone), replace_string(golden("program_info.txt"), "N", "0"), "a clone counts nothing");
    destruct(clone);
}

void test_dumpallobj() {
    string dir = fresh_dir("diagnostics"), text, *shape;
    object a = clone_object(PROBE), b = clone_object(PROBE);
    a->go(b);
    b->beat();
    dumpallobj(dir + "/dump");
    text = read_file(dir + "/dump");
    expect_eq(masked(implode(lines_from(text, "data/diag_probe"), "\n") + "\n"), golden("dumpallobj.txt"));
    shape = regexp(explode(text, "\n"), "^[^ ]+ +[0-9]+ ref +[0-9]+ (HB|  ) [^ ]+ \\(0\\) ");
    expect_eq(sizeof(shape), sizeof(explode(text, "\n")), "every line has the shape");
    expect_eq(catch(dumpallobj()), "*Invalid path '/OBJ_DUMP' for writing.\n", "the default file");
    expect_eq(catch(dumpallobj("/refused/dump")), "*Invalid path '/refused/dump' for writing.\n");
    expect_eq(catch(dumpallobj(dir + "/missing/dump")), "*Unable to open '" + dir + "/missing/dump' for writing.\n");
    destruct(a);
    destruct(b);
    drop_dir(dir);
}

void test_malloc_status() { expect_eq(malloc_status(), "Using system malloc.\n"); }
