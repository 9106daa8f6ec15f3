// Directory listings and file sizes through the master's read check.
inherit TEST_INHERIT;

void test_get_dir_forms() {
    expect_true(contains(get_dir("/"), "t"), "/ lists the mudlib directory");
    // Without a trailing slash the path is looked up as an entry, so the result is the directory's
    // own name and not its contents.
    expect_eq(get_dir("/fixture/d"), ({ "d" }), "an existing name describes itself");
    expect_eq(get_dir("/fixture/d/"), ({ "a.c", "b.c", "sub", "x.txt" }), "a trailing slash lists");
    expect_eq(get_dir("/fixture/d/."), ({ "a.c", "b.c", "sub", "x.txt" }), "a trailing /. lists");
    expect_eq(get_dir("/fixture/d/*.c"), ({ "a.c", "b.c" }));
    expect_eq(get_dir("/fixture/d/?.c"), ({ "a.c", "b.c" }));
    // A pattern is matched against . and .. too, while the plain listing with a trailing slash
    // leaves them out.
    expect_eq(get_dir("/fixture/d/*"), ({ ".", "..", "a.c", "b.c", "sub", "x.txt" }), "* matches . and ..");
    expect_eq(get_dir("/fixture/d/s*b"), ({ "sub" }));
    // The LPC literal stands for \a.c, with a single backslash in front of the a.
    expect_eq(get_dir("/fixture/d/\\a.c"), ({ "a.c" }), "an escaped character is literal");
    expect_eq(get_dir("/fixture/d/a\\"), ({ }), "a pattern ending in a backslash matches nothing");
    expect_eq(get_dir("/fixture/d/*.h"), ({ }));
    // A directory that does not exist gives 0, in contrast to the empty array for a pattern
    // without matches.
    expect_eq(get_dir("/nosuchdir/"), 0);
    expect_eq(get_dir("/nosuchdir/*.c"), 0);
}

void test_get_dir_long_form() {
    // With -1 an entry becomes an array of name, size and modification time. The rows are in name
    // order, so row 0 is a.c, row 2 is sub and row 3 is x.txt.
    mixed *rows = get_dir("/fixture/d/", -1);
    expect_eq(sizeof(rows), 4);
    expect_eq(rows[0][0..1], ({ "a.c", 7 }));
    expect_eq(rows[2][0..1], ({ "sub", -2 }), "a directory has size -2");
    expect_true(intp(rows[3][2]) && rows[3][2] > 0, "modification time");
}

void test_path_checks() {
    expect_eq(get_dir("/refused/"), 0, "the master refuses");
    // The result is the listing of /fixture/d, although the path given has no trailing slash.
    expect_eq(get_dir("/redirected"), ({ "a.c", "b.c", "sub", "x.txt" }), "the master's path is used");
    foreach (string p in ({ "/fixture/#d", "/./fixture", "/fixture/./d", "/fixture/../t", "/fixture/d/..", "//t" }))
        expect_eq(get_dir(p), 0, p + " is refused whatever the master says");
    expect_eq(get_dir("/fixture/d/.."), 0);
    expect_eq(file_size("/fixture/d/.hidden_missing"), -1, "names beginning with a dot are legal");
}

void test_file_size_and_stat() {
    mixed *st;
    expect_eq(file_size("/fixture/d/a.c"), 7);
    expect_eq(file_size("/fixture/d"), -2);
    expect_eq(file_size("/fixture/none"), -1);
    expect_eq(file_size("/refused/x"), -1);
    st = stat("/fixture/d/a.c");
    // stat of a file gives its size, modification time and load time, and the last is 0 while no
    // object is loaded from the file.
    expect_eq(({ sizeof(st), st[0], st[2] }), ({ 3, 7, 0 }), "not loaded: load time 0");
    // This is the file of the running test, so it is certain to be loaded.
    st = stat("/t/files.c");
    expect_true(st[2] > 0, "a loaded object's load time");
    expect_eq(stat("/fixture/d/"), get_dir("/fixture/d/"), "a directory gives the listing");
}

void test_get_dir_long_entries() {
    // The first path has no trailing slash and describes the directory itself, and the second
    // selects entries inside it.
    mixed *one = get_dir("/fixture/d", -1), *matched = get_dir("/fixture/d/*.c", -1);
    expect_eq(({ sizeof(one), one[0][0], one[0][1] }), ({ 1, "d", -2 }), "one entry in the long form");
    // The slice drops the modification time, which depends on when the fixture was put in place.
    // The size of b.c is asked for instead of being written out.
    expect_eq(map(matched, (: $1[0..1] :)), ({ ({ "a.c", 7 }), ({ "b.c", file_size("/fixture/d/b.c") }) }));
    // The row starts with the name, so the time is at index 2 there and at index 1 in the result
    // of stat.
    expect_eq(get_dir("/fixture/d/x.txt", -1)[0][2], stat("/fixture/d/x.txt")[1], "the modification time");
    expect_eq(stat("/fixture/d/", -1), get_dir("/fixture/d/", -1), "stat of a directory lists it");
    expect_eq(get_dir("/fixture/d/*.h", -1), ({ }));
    expect_eq(get_dir("/nosuchdir/", -1), 0);
}

#define DUMP_DIR "/scratch_files"

void test_dump_prog() {
    string text;
    mkdir(DUMP_DIR);
    dump_prog(this_object(), 0, DUMP_DIR + "/plain");
    text = read_file(DUMP_DIR + "/plain");
    // The expected text is exactly 16 characters long, hence the slice up to index 15.
    expect_eq(text[0..15], "NAME: /t/files.c");
    expect_true(has_text(text, "test_dump_prog") && has_text(text, "FUNCTIONS:"), "the function table");
    expect_true(!has_text(text, "\n;;;  *** Disassembly ***\n"), "no code without flag 1");
    dump_prog(this_object(), 1, DUMP_DIR + "/code");
    expect_true(has_text(read_file(DUMP_DIR + "/code"), "\n;;;  *** Disassembly ***\n"), "flag 1 adds the code");
    // Without a file name the dump goes to /PROG_DUMP, which fails as an invalid path. In the next
    // call the path itself is accepted, but its directory is missing, so opening the file fails
    // with a different message.
    expect_eq(catch(dump_prog(this_object())), "*Invalid path '/PROG_DUMP' for writing.\n", "the default file");
    expect_eq(catch(dump_prog(this_object(), 0, DUMP_DIR + "/none/x")),
              "*Unable to open '" + DUMP_DIR + "/none/x' for writing.\n");
    expect_true(has_text(catch(dump_prog(this_object(), "x")), "Bad argument 2 to dump_prog"));
    // The directory has to be empty before rmdir can remove it, so both dumps go first.
    rm(DUMP_DIR + "/plain");
    rm(DUMP_DIR + "/code");
    rmdir(DUMP_DIR);
}

void test_dump_file_descriptors() {
    string *lines = explode(dump_file_descriptors(), "\n");
    expect_eq(lines[0..1], ({ "Fd  Device Number  Inode   Mode    Uid    Gid      Size",
                              "--  -------------  -----  ------  -----  -----  ----------" }));
    // The number is right-aligned in a column two characters wide, so descriptor 0 has a blank in
    // front.
    expect_eq(lines[2][0..1], " 0", "descriptor 0 is open");
    // The fields after the type letter are 32 characters wide.
    foreach (string line in lines[2..]) {
        // 58 is the width of the ruler line: 2 + 13 + 5 + 6 + 5 + 5 + 10 for the columns and 2 for
        // each of the six gaps. A wide value may push a line beyond that, so this is a minimum.
        expect_true(sizeof(line) >= 58, line);
        // Positions are taken from the end, so a wider value in the first columns does not shift
        // them. The mode column and those after it take 6 + 2 + 5 + 2 + 5 + 2 + 10 = 32
        // characters, which puts the type letter at <32 and the gap before it at <34 and <33.
        expect_true(member_array(line[<32], "pcdbfls?") >= 0 && line[<34..<33] == "  ", "the type letter of " + line);
    }
}
