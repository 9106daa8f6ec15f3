// The path gate in front of every file efun: paths refused whatever the
// master says, the exact path and operation the master is asked about, and
// the refusal value of each efun. (Writes through symbolic links are tested
// in tests/unit/efuns/file_gate_test.cpp, where the layout is known.)
inherit TEST_INHERIT;
inherit "/inherit/scratch";

#define DIR "/scratch_file_paths"

// A one-character string holding a zero byte.
string zero_byte() {
    // DIR must exist before this runs. The file is also the last path the master is asked about
    // here, which test_zero_bytes_are_refused relies on.
    write_bytes(DIR + "/zero", 0, allocate_buffer(1));
    return read_bytes(DIR + "/zero");
}

void test_refused_whatever_the_master_says() {
    // Each of these names an existing file if it were let through.
    foreach (string p in ({ "/fixture/d/../d/a.c", "/../lpc/lpc.cfg", "/fixture/./d/a.c", "/./fixture/d/a.c",
                            "//etc/passwd", "/fixture/d/..", "/fixture/#d", "/fixture/d/sub/.." }))
        expect_eq(({ file_size(p), read_file(p) }), ({ -1, 0 }), p);
    expect_eq(read_file("/redirected_up"), 0, "a path the master answers passes the same rules");
}

void test_accepted_names() {
    fresh_dir("file_paths");
    // Dots are fine inside a longer name. The paths refused in the test above have a whole
    // component that is . or .. instead.
    foreach (string name in ({ ".plan", "..x", "x..", "a.b.c" })) {
        expect_eq(write_file(DIR + "/" + name, name), 1, name);
        expect_eq(read_file(DIR + "/" + name), name, name);
    }
    // The dot is accepted as the last component, while /fixture/./d/a.c, with the dot in the
    // middle, is refused.
    expect_eq(file_size("/fixture/d/."), -2, "a final . names the directory");
    expect_eq(file_size("/"), -2, "/ is the mudlib directory");
    drop_dir(DIR);
}

void test_zero_bytes_are_refused() {
    string nul, p;
    fresh_dir("file_paths");
    nul = zero_byte();
    p = "/fixture/d/a.c" + nul + "x";
    // The path has 14 characters before the zero byte and one after it, so 16 proves that the
    // string was not cut. Cut at the zero byte, it would name the existing /fixture/d/a.c, and the
    // calls below would find that file.
    expect_eq(sizeof(p), 16);
    expect_eq(({ file_size(p), read_file(p), read_bytes(p) }), ({ -1, 0, 0 }));
    // The latest path checked is still the one zero_byte() read, so none of the three calls above
    // got as far as the master.
    expect_eq(MASTER_FILE->query_last_checked()[0], DIR + "/zero", "the master is not asked about such paths");
    expect_eq(write_file(DIR + "/w" + nul + "tail", "x"), 0);
    expect_eq(file_size(DIR + "/w"), -1, "nothing is written under the cut name");
    drop_dir(DIR);
}

// Calls read efun `name` on `path` and returns its result.
mixed read_with(string name, string path) {
    // The tables name their efuns as strings, and this switch turns a name into a real call. A new
    // table row needs a case here as well, or the call returns 0 without running an efun. For cp,
    // `path` is the source.
    switch (name) {
    case "read_file": return read_file(path);
    case "read_bytes": return read_bytes(path);
    case "read_buffer": return read_buffer(path);
    case "file_size": return file_size(path);
    case "file_lines": return file_lines(path);
    case "file_length": return file_length(path);
    case "tail": return tail(path);
    case "file_crypt": return file_crypt(path);
    case "file_valid": return file_valid(path);
    case "get_dir": return get_dir(path);
    case "stat": return stat(path);
    case "cp": return cp(path, DIR + "/copy");
    }
}

// For the efuns with two paths, `path` is the destination and the source is DIR + "/f", which has
// to exist beforehand so that the destination is what gets refused.
mixed write_with(string name, string path) {
    switch (name) {
    case "write_file": return write_file(path, "x");
    case "write_bytes": return write_bytes(path, 0, "x");
    case "write_buffer": return write_buffer(path, 0, "x");
    case "rm": return rm(path);
    case "mkdir": return mkdir(path);
    case "rmdir": return rmdir(path);
    case "rename": return rename(DIR + "/f", path);
    case "link": return link(DIR + "/f", path);
    case "cp": return cp(DIR + "/f", path);
    }
}

void test_operations_and_refusal_values() {
    fresh_dir("file_paths");
    write_file(DIR + "/f", "f");
    // A row holds the efun, the operation name the master is given and the value returned on
    // refusal. The operation need not be the efun's own name: read_buffer asks as read_bytes,
    // file_lines as read_file and get_dir as stat.
    foreach (mixed *c in ({
                 ({ "read_file", "read_file", 0 }),   ({ "read_bytes", "read_bytes", 0 }),
                 ({ "read_buffer", "read_bytes", 0 }), ({ "file_size", "file_size", -1 }),
                 ({ "file_lines", "read_file", -1 }), ({ "file_length", "file_size", -1 }),
                 ({ "tail", "tail", 0 }),              ({ "file_crypt", "crypt_file", 0 }),
                 ({ "file_valid", "valid_file", -1 }), ({ "get_dir", "stat", 0 }),
                 ({ "stat", "stat", 0 }),              ({ "cp", "move_file", -1 }),
             })) {
        expect_eq(read_with(c[0], "/refused/r"), c[2], c[0] + " refused");
        // The master is compared on its latest check, so no other file efun may run between the
        // call and this line. For cp it also shows that the destination is not checked once the
        // source is refused.
        expect_eq(MASTER_FILE->query_last_checked(), ({ "/refused/r", c[1] }), c[0] + " asks the master");
    }
    // For rename, link and cp the expected latest check is the destination, so it comes after that
    // of the source. The refusal values differ too: 1 for rename and link, -2 for cp, 0 for the
    // others.
    foreach (mixed *c in ({
                 ({ "write_file", "write_file", 0 }),    ({ "write_bytes", "write_bytes", 0 }),
                 ({ "write_buffer", "write_bytes", 0 }), ({ "rm", "remove_file", 0 }),
                 ({ "mkdir", "mkdir", 0 }),              ({ "rmdir", "rmdir", 0 }),
                 ({ "rename", "rename", 1 }),            ({ "link", "rename", 1 }),
                 ({ "cp", "move_file", -2 }),
             })) {
        expect_eq(write_with(c[0], "/refused/w"), c[2], c[0] + " refused");
        expect_eq(MASTER_FILE->query_last_checked(), ({ "/refused/w", c[1] }), c[0] + " asks the master");
    }
    // A rename that went ahead would have taken this file away, and no row may have changed its
    // contents.
    expect_eq(read_file(DIR + "/f"), "f", "the refused efuns left the source alone");
    expect_eq(read_file("/redirected"), 0, "the master's answer is the path used (here a directory)");
    expect_eq(file_size("/redirected"), -2);
    drop_dir(DIR);
}
