// Efuns that change names in the file system: rm, mkdir, rmdir, rename,
// link and cp, with their results, their errors and the check of a path
// composed for a destination directory.
inherit TEST_INHERIT;
inherit "/inherit/scratch";

#define DIR "/scratch_file_ops"

void test_mkdir_rmdir_rm() {
    fresh_dir("file_ops");
    expect_eq(mkdir(DIR + "/d"), 1);
    expect_eq(mkdir(DIR + "/d"), 0, "it exists");
    expect_eq(file_size(DIR + "/d"), -2);
    write_file(DIR + "/d/f", "x");
    // rmdir needs an empty directory, so the file inside has to go before the later call can
    // succeed.
    expect_eq(rmdir(DIR + "/d"), 0, "not empty");
    expect_eq(rm(DIR + "/d"), 0, "rm leaves directories alone");
    expect_eq(rm(DIR + "/d/f"), 1);
    expect_eq(rm(DIR + "/d/f"), 0, "already gone");
    expect_eq(rmdir(DIR + "/d"), 1);
    expect_eq(file_size(DIR + "/d"), -1);
    // The parent directory does not exist, and mkdir does not create it on the way.
    expect_eq(mkdir(DIR + "/no/such"), 0);
    expect_eq(({ mkdir("/refused/d"), rmdir("/refused/d"), rm("/refused/f") }), ({ 0, 0, 0 }));
    drop_dir(DIR);
}

// rename reports 0 for success and 1 for a refusal by the master, the reverse of mkdir and rm.
// Problems in the file system are raised as errors instead.
void test_rename() {
    fresh_dir("file_ops");
    write_file(DIR + "/a", "A");
    write_file(DIR + "/b", "B");
    mkdir(DIR + "/box");
    mkdir(DIR + "/guarded");
    expect_eq(rename(DIR + "/a", DIR + "/c"), 0);
    expect_eq(({ file_size(DIR + "/a"), read_file(DIR + "/c") }), ({ -1, "A" }));
    expect_eq(rename(DIR + "/c", DIR + "/b"), 0, "an existing file is replaced");
    expect_eq(read_file(DIR + "/b"), "A");
    expect_eq(rename(DIR + "/b", DIR + "/box"), 0, "onto a directory moves into it");
    expect_eq(read_file(DIR + "/box/b"), "A");
    // No /crate exists yet, so the directory itself gets the new name and keeps the file b. With
    // an existing directory as destination it would have been moved inside.
    expect_eq(rename(DIR + "/box/", DIR + "/crate"), 0, "a trailing slash on the source");
    expect_eq(get_dir(DIR + "/crate/"), ({ "b" }));

    expect_eq(catch(rename(DIR + "/crate/b", DIR + "/crate/b")),
              "*`" + DIR + "/crate/b' and `" + DIR + "/crate/b' are the same file");
    expect_eq(catch(rename(DIR + "/missing", DIR + "/x")), "*" + DIR + "/missing: lstat failed\n");
    // This directory has the same name as the file written next. Moving that file into /crate
    // composes /crate/sub, which is then already taken by a directory.
    mkdir(DIR + "/crate/sub");
    write_file(DIR + "/sub", "S");
    expect_eq(catch(rename(DIR + "/sub", DIR + "/crate")), "*" + DIR + "/crate/sub: cannot overwrite directory");
    // A directory cannot be moved to a place beneath itself.
    expect_eq(catch(rename(DIR + "/crate", DIR + "/crate/sub/deeper")),
              "*cannot move `" + DIR + "/crate' to `" + DIR + "/crate/sub/deeper'\n");

    expect_eq(rename(DIR + "/sub", DIR + "/guarded"), 1, "the path composed inside the directory is checked");
    // The source is still in place and nothing has appeared in the directory, so the refusal came
    // before any change.
    expect_eq(({ read_file(DIR + "/sub"), file_size(DIR + "/guarded/sub") }), ({ "S", -1 }));
    expect_eq(rename("/refused/x", DIR + "/y"), 1);
    expect_eq(rename(DIR + "/sub", "/refused/y"), 1);
    drop_dir(DIR);
}

void test_link() {
    fresh_dir("file_ops");
    write_file(DIR + "/a", "A");
    expect_eq(link(DIR + "/a", DIR + "/b"), 0);
    // Without flag 1 the text is appended to the existing file, so the "+" shows up under both
    // names.
    write_file(DIR + "/a", "+");
    expect_eq(read_file(DIR + "/b"), "A+", "a hard link shares the file");
    expect_eq(link(DIR + "/a", DIR + "/nolink"), 1, "the master's valid_link refuses");
    // The refused link must not leave a new name behind.
    expect_eq(file_size(DIR + "/nolink"), -1);
    expect_eq(catch(link(DIR + "/a", DIR + "/b")), "*`" + DIR + "/a' and `" + DIR + "/b' are the same file");
    expect_eq(catch(link(DIR + "/missing", DIR + "/c")), "*" + DIR + "/missing: lstat failed\n");
    mkdir(DIR + "/d");
    expect_eq(link(DIR + "/a", DIR + "/d"), 0, "into a directory");
    expect_eq(read_file(DIR + "/d/a"), "A+");
    expect_eq(link(DIR + "/a", "/refused/a"), 1);
    drop_dir(DIR);
}

// cp returns 1 for success, -1 when the source cannot be used and -2 when the destination cannot.
void test_cp() {
    string long_text = "";
    for (int i = 0; i < 50; i++) long_text += "line " + i + " of a text longer than one copy block\n";
    fresh_dir("file_ops");
    write_file(DIR + "/a", long_text);
    mkdir(DIR + "/d");
    mkdir(DIR + "/guarded");
    expect_eq(cp(DIR + "/a", DIR + "/b"), 1);
    expect_eq(read_file(DIR + "/b"), long_text);
    write_file(DIR + "/c", "old contents that are longer");
    expect_eq(cp(DIR + "/b", DIR + "/c"), 1, "an existing destination is replaced");
    expect_eq(read_file(DIR + "/c"), long_text);
    expect_eq(cp(DIR + "/a", DIR + "/d"), 1, "into a directory under the source's name");
    expect_eq(read_file(DIR + "/d/a"), long_text);
    // This file is copied to the mudlib directory under its own name, so the name must not clash
    // with anything kept there.
    write_file(DIR + "/scratch_file_ops_top", "top");
    expect_eq(cp(DIR + "/scratch_file_ops_top", "/"), 1, "into the mudlib directory");
    // The copy in the mudlib directory is what moves here, and its original stays in DIR. The
    // source must be gone afterwards, which is why its size is checked for -1.
    expect_eq(rename("/scratch_file_ops_top", DIR + "/d"), 0, "and out of it again");
    expect_eq(({ file_size("/scratch_file_ops_top"), read_file(DIR + "/d/scratch_file_ops_top") }), ({ -1, "top" }));
    expect_eq(rename(DIR + "/d/scratch_file_ops_top", "/"), 0, "rename into the mudlib directory");
    // The last rename left the file outside DIR, so it is removed by hand.
    rm("/scratch_file_ops_top");
    expect_eq(cp(DIR + "/a", DIR + "/a"), -2, "a file is not copied onto itself");
    // Opening the destination for overwriting before noticing that it is the source would empty
    // the file, so the contents are compared as well as the result.
    expect_eq(read_file(DIR + "/a"), long_text, "and keeps its contents");
    expect_eq(cp(DIR + "/a", DIR + "/guarded"), -2, "the path composed inside the directory is checked");
    expect_eq(file_size(DIR + "/guarded/a"), -1);
    // The first three rows fail on the source side: it is missing, a directory or refused. The
    // last two fail on the destination side, through a missing parent directory or a refusal.
    foreach (mixed *c in ({
                 ({ DIR + "/missing", DIR + "/x", -1 }),
                 ({ DIR + "/d", DIR + "/x", -1 }),
                 ({ "/refused/a", DIR + "/x", -1 }),
                 ({ DIR + "/a", DIR + "/no/x", -2 }),
                 ({ DIR + "/a", "/refused/x", -2 }),
             }))
        expect_eq(cp(c[0], c[1]), c[2], c[0] + " -> " + c[1]);
    drop_dir(DIR);
}
