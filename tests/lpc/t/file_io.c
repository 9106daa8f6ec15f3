// Reading and writing file contents: read_file line ranges and limits,
// write_file, byte ranges with read_bytes/write_bytes and the file forms of
// read_buffer/write_buffer, line counts and tail.
inherit TEST_INHERIT;
inherit "/inherit/scratch";

// The tests pass "file_io" to fresh_dir and this whole path to drop_dir, so a new name has to be
// changed in both places.
#define DIR "/scratch_file_io"
// The configured maximum byte transfer and maximum string length.
#define MAX_TRANSFER get_config(14 + 16)
#define MAX_STRING get_config(14 + 14)

// A string of n copies of s.
string repeat(string s, int n) {
    // A count of zero or less gives the empty string.
    string r = "";
    while (n-- > 0) r += s;
    return r;
}

// A one-character string holding a zero byte.
string zero_byte() {
    // The byte takes a detour through a file: a new buffer is filled with zeros, and read_bytes
    // keeps zero bytes where read_file raises an error. DIR must already exist, so callers run
    // fresh_dir first.
    write_bytes(DIR + "/zero", 0, allocate_buffer(1));
    return read_bytes(DIR + "/zero");
}

// read_file and read_bytes with the arguments of a table row.
mixed read_file_with(mixed *a) {
    // The efun gets exactly as many arguments as the row has, so short rows test the efun's own
    // defaults instead of zeros passed in their place.
    if (sizeof(a) == 1) return read_file(a[0]);
    if (sizeof(a) == 2) return read_file(a[0], a[1]);
    return read_file(a[0], a[1], a[2]);
}

mixed read_bytes_with(mixed *a) {
    if (sizeof(a) == 1) return read_bytes(a[0]);
    if (sizeof(a) == 2) return read_bytes(a[0], a[1]);
    return read_bytes(a[0], a[1], a[2]);
}

// The call a table row stands for, as a label.
string describe(string name, mixed *args) {
    // For ({ "/scratch_file_io/abc", 2, 1 }) and "read_file" this gives
    // read_file(/scratch_file_io/abc, 2, 1), so a failing row can be told from the others.
    string s = name + "(";
    for (int i = 0; i < sizeof(args); i++) s += (i ? ", " : "") + args[i];
    return s + ")";
}

void test_read_file_ranges() {
    string p = DIR + "/abc";
    fresh_dir("file_io");
    write_file(p, "a\nb\nc\n");
    write_file(DIR + "/open_end", "a\nb");
    write_file(DIR + "/empty", "");
    // A row holds the arguments and the expected result. Lines count from 1, and a start below
    // that is taken as 1, so -3 with a count of 1 gives "a\n". A count of 0 reads to the end and a
    // negative one gives 0. A start past the last line gives "", not 0, which is kept for refused
    // arguments and unreadable paths.
    foreach (mixed *c in ({
                 ({ ({ p }), "a\nb\nc\n" }),
                 ({ ({ p, 2, 1 }), "b\n" }),
                 ({ ({ p, 2 }), "b\nc\n" }),
                 ({ ({ p, 4 }), "" }),
                 ({ ({ p, 3, 5 }), "c\n" }),
                 ({ ({ p, 0, 2 }), "a\nb\n" }),
                 ({ ({ p, -3, 1 }), "a\n" }),
                 ({ ({ p, 1, 0 }), "a\nb\nc\n" }),
                 ({ ({ p, 1, -1 }), 0 }),
                 ({ ({ DIR + "/open_end", 2, 1 }), "b" }),
                 ({ ({ DIR + "/empty" }), "" }),
                 ({ ({ DIR + "/missing" }), 0 }),
                 ({ ({ DIR }), 0 }),
                 ({ ({ "/refused/x" }), 0 }),
             }))
        expect_eq(read_file_with(c[0]), c[1], describe("read_file", c[0]));
    drop_dir(DIR);
}

void test_read_file_limits() {
    // 2100 lines of 100 bytes: longer than the maximum string length, which
    // is below the maximum read file size in this configuration.
    string line = repeat("x", 99) + "\n";
    string block = repeat(line, 100);
    string p = DIR + "/big";
    fresh_dir("file_io");
    expect_true(MAX_STRING < get_config(14 + 17), "the string limit is the tighter one");
    // Each block is 100 lines of 100 bytes, and write_file appends, so 21 rounds make 2100 lines
    // and 210000 bytes.
    for (int i = 0; i < 21; i++) write_file(p, block);
    expect_eq(file_size(p), 210000);
    expect_eq(read_file(p), 0, "a file over the limit without a range");
    expect_eq(read_file(p, 1), 0, "a range whose text exceeds the limit");
    expect_eq(read_file(p, 2, 3), repeat(line, 3), "a range that fits");
    expect_eq(sizeof(read_file(p, 2001)), 10000, "the last lines");
    expect_eq(file_lines(p), 2100);
    expect_eq(file_length(p), 2100);

    // Flag 1 replaces the big file with three lines, the second of which holds the zero byte.
    write_file(p, "a\nb" + zero_byte() + "\nc\n", 1);
    expect_eq(catch(read_file(p)), "*Attempted to read '\\0' into a string!\n");
    expect_eq(catch(read_file(p, 2, 1)), "*Attempted to read '\\0' into a string!\n");
    expect_eq(read_file(p, 1, 1), "a\n", "a zero byte in a line not read");
    expect_eq(read_file(p, 3), "c\n");
    drop_dir(DIR);
}

void test_write_file() {
    string p = DIR + "/w";
    fresh_dir("file_io");
    expect_eq(write_file(p, "one\n"), 1);
    expect_eq(write_file(p, "two\n"), 1);
    expect_eq(read_file(p), "one\ntwo\n", "without flags the text is appended");
    expect_eq(write_file(p, "x", 1), 1);
    expect_eq(read_file(p), "x", "flag 1 replaces the file");
    // A refusal by the master gives 0 quietly, whereas a file that cannot be opened raises an
    // error whose wording, append or overwrite, follows the flag.
    expect_eq(write_file("/refused/w", "x"), 0);
    expect_eq(catch(write_file(DIR + "/nodir/w", "x")),
              "*Wrong permissions for opening file " + DIR + "/nodir/w for append.\n\"No such file or directory\"\n");
    expect_eq(catch(write_file(DIR, "x", 1)),
              "*Wrong permissions for opening file " + DIR + " for overwrite.\n\"Is a directory\"\n");
    drop_dir(DIR);
}

void test_read_bytes() {
    string p = DIR + "/bytes";
    fresh_dir("file_io");
    write_file(p, "abcdef");
    write_file(DIR + "/empty", "");
    // A negative start counts from the end: in this file of 6 bytes, -2 is offset 4 and gives
    // "ef", while -7 lies before the first byte and gives 0. A length that is too long is cut at
    // the end of the file. A start exactly at the end gives 0, unlike read_file, which gives ""
    // past its last line.
    foreach (mixed *c in ({
                 ({ ({ p }), "abcdef" }),
                 ({ ({ p, 0, 0 }), "abcdef" }),
                 ({ ({ p, 2, 2 }), "cd" }),
                 ({ ({ p, -2, 2 }), "ef" }),
                 ({ ({ p, -2 }), "ef" }),
                 ({ ({ p, 4, 10 }), "ef" }),
                 ({ ({ p, 6 }), 0 }),
                 ({ ({ p, -7, 1 }), 0 }),
                 ({ ({ p, 0, -1 }), 0 }),
                 ({ ({ DIR + "/empty" }), 0 }),
                 ({ ({ DIR + "/missing" }), 0 }),
                 ({ ({ DIR }), 0 }),
             }))
        expect_eq(read_bytes_with(c[0]), c[1], describe("read_bytes", c[0]));
    // The requested length alone decides here, since the file holds just 6 bytes.
    expect_eq(catch(read_bytes(p, 0, MAX_TRANSFER + 1)), "*Transfer exceeded maximum allowed number of bytes.\n");
    write_file(p, repeat("y", MAX_TRANSFER + 1), 1);
    expect_eq(catch(read_bytes(p)), "*Transfer exceeded maximum allowed number of bytes.\n",
              "length 0 means the whole file, which is too long");
    // The file is one byte longer than the maximum, so starting at byte 1 leaves exactly
    // MAX_TRANSFER bytes.
    expect_eq(sizeof(read_bytes(p, 1, MAX_TRANSFER)), MAX_TRANSFER, "a range of the maximum length");
    write_file(p, "a" + zero_byte() + "b", 1);
    expect_eq(sizeof(read_bytes(p)), 3, "zero bytes are kept");
    drop_dir(DIR);
}

void test_write_bytes() {
    string p = DIR + "/wb";
    buffer b = allocate_buffer(2);
    fresh_dir("file_io");
    write_file(p, "a");
    // Offset 1 equals the size of the file, which is the furthest start allowed. The contents go
    // from "a" to "abc".
    expect_eq(write_bytes(p, 1, "bc"), 1, "writing at the end appends");
    expect_eq(read_file(p), "abc");
    expect_eq(write_bytes(p, -1, "Z"), 1);
    // The file is "abZ" by now. The four bytes go in highest first, 0x41 to 0x44, so they
    // overwrite all three characters and add one more.
    expect_eq(write_bytes(p, 0, 0x41424344), 1, "an integer is its four bytes");
    expect_eq(read_file(p), "ABCD");
    // Given a buffer instead of a path, write_buffer changes the buffer in memory. The file is
    // touched by the write_bytes call that follows.
    write_buffer(b, 0, "yz");
    expect_eq(write_bytes(p, 4, b), 1);
    expect_eq(read_file(p), "ABCDyz");
    // The file has 6 bytes, so 7 would leave a gap after the end and -7 is one byte before the
    // beginning.
    expect_eq(write_bytes(p, 7, "x"), 0, "a start beyond the end");
    expect_eq(write_bytes(p, -7, "x"), 0, "a start before the beginning");
    // Too long a write gives 0, while too long a read raises an error.
    expect_eq(write_bytes(p, 0, repeat("x", MAX_TRANSFER + 1)), 0, "more than the maximum transfer");
    expect_eq(write_bytes(p, 0, ""), 0, "nothing written");
    expect_eq(read_file(p), "ABCDyz", "failed writes change nothing");
    // The integer 0 is rejected as an argument although other integers, such as 0x41424344 above,
    // are written as bytes.
    expect_eq(catch(write_bytes(p, 0, 0)), "*Bad argument 3 to write_bytes()\n");
    expect_true(has_text(catch(write_bytes(p, 0, 1.5)), "Expected: int or string or buffer"));
    expect_eq(write_bytes(DIR + "/new", 0, "n"), 1, "a missing file is created");
    expect_eq(read_file(DIR + "/new"), "n");
    // A missing file counts as empty, so a start of 0 fits and creates it, but a start of 1 is
    // already beyond the end.
    expect_eq(write_bytes(DIR + "/new2", 1, "n"), 0);
    expect_eq(file_size(DIR + "/new2"), -1, "a failed write creates no file");
    expect_eq(write_bytes("/refused/wb", 0, "x"), 0);
    drop_dir(DIR);
}

void test_buffer_file_forms() {
    string p = DIR + "/buf";
    buffer b;
    fresh_dir("file_io");
    expect_eq(write_buffer(p, 0, "hi" + zero_byte() + "!"), 1);
    b = read_buffer(p);
    expect_true(bufferp(b));
    // The zero byte sits at index 2, between "hi" and "!", and counts towards the size of 4.
    expect_eq(({ sizeof(b), b[0], b[2], b[3] }), ({ 4, 'h', 0, '!' }));
    // The start -2 is offset 2 in this file of 4 bytes, and the length of 1 stops the read before
    // the last byte.
    expect_eq(sizeof(read_buffer(p, -2, 1)), 1);
    expect_eq(read_buffer(p, 4), 0);
    expect_eq(read_buffer("/refused/buf"), 0);
    // Offset 4 is the end of the file, so the integer is appended, highest byte first. Reading
    // from 4 then gives just these four bytes.
    expect_eq(write_buffer(p, 4, 0x01020304), 1);
    b = read_buffer(p, 4);
    expect_eq(({ sizeof(b), b[0], b[3] }), ({ 4, 1, 4 }), "an integer is its four bytes");
    expect_eq(catch(write_buffer(p, 0, 0)), "*Bad argument 3 to write_buffer()\n");
    expect_eq(catch(read_buffer(p, 0, MAX_TRANSFER + 1)), "*Transfer exceeded maximum allowed number of bytes.\n");
    drop_dir(DIR);
}

void test_line_counts_and_tail() {
    fresh_dir("file_io");
    write_file(DIR + "/three", "a\nb\nc");
    write_file(DIR + "/empty", "");
    // A row holds the path and the results of file_lines, file_length and tail. Newlines are what
    // is counted, so the unfinished last line "c" leaves the count at 2. For a directory the two
    // counts differ: file_lines gives -1 and file_length gives -2.
    foreach (mixed *c in ({
                 ({ DIR + "/three", 2, 2, 1 }),
                 ({ DIR + "/empty", 0, 0, 1 }),
                 ({ DIR + "/missing", -1, -1, 0 }),
                 ({ DIR, -1, -2, 0 }),
                 ({ "/refused/x", -1, -1, 0 }),
             }))
        expect_eq(({ file_lines(c[0]), file_length(c[0]), tail(c[0]) }), c[1..3], c[0]);
    drop_dir(DIR);
}
