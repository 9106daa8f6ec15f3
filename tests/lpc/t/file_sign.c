// File signatures: file_crypt of a body signs it, and file_valid accepts
// the body behind a "// SN:" first line holding that signature.
inherit TEST_INHERIT;
inherit "/inherit/scratch";

#define DIR "/scratch_file_sign"
#define BODY "inherit \"/std/room\";\n\nvoid create() {\n    set_short(\"A signed room\");\n}\n"

// Writes `text` to a file of the scratch directory and returns its path.
string put(string name, string text) {
    write_file(DIR + "/" + name, text, 1);
    return DIR + "/" + name;
}

// n characters of padding after a signature (so the first line grows).
string padding(int n) {
    string s = "";
    while (n-- > 0) s += "x";
    return s;
}

void test_signature_shape() {
    string sig;
    fresh_dir("file_sign");
    sig = file_crypt(put("body", BODY));
    expect_eq(sizeof(sig), 16);
    for (int i = 0; i < 16; i++) expect_true(sig[i] > ' ' && sig[i] < 127, "printable without blanks");
    expect_eq(file_crypt(put("same", BODY)), sig, "the same bytes give the same signature");
    expect_true(file_crypt(put("other", BODY + "x")) != sig, "other bytes give another signature");
    expect_eq(file_crypt(put("blanks", replace_string(BODY, " ", "  ") + "\n\r\n")), sig,
              "spaces, newlines and carriage returns do not count");
    expect_eq(({ file_crypt(DIR), file_crypt(DIR + "/missing"), file_crypt("/refused/x") }), ({ 0, 0, 0 }));
    drop_dir(DIR);
}

void test_file_valid() {
    string sig, changed;
    fresh_dir("file_sign");
    sig = file_crypt(put("body", BODY));
    changed = replace_string(BODY, "signed", "signet");
    foreach (mixed *c in ({
                 ({ "signed", "// SN:" + sig + "\n" + BODY, 1 }),
                 ({ "header only", "// SN:" + file_crypt(put("empty", "")), 1 }),
                 ({ "one byte changed", "// SN:" + sig + "\n" + changed, 0 }),
                 ({ "wrong signature", "// SN:" + sig[1..] + sig[0..0] + "\n" + BODY, 0 }),
                 ({ "short signature", "// SN:" + sig[0..9] + "\n" + BODY, 0 }),
                 ({ "no header", BODY, -2 }),
                 ({ "empty header", "// SN:\n" + BODY, -2 }),
                 ({ "header too long", "// SN:" + sig + padding(240) + "\n" + BODY, -2 }),
                 ({ "empty file", "", -2 }),
             }))
        expect_eq(file_valid(put("f", c[1])), c[2], c[0]);
    expect_eq(({ file_valid(DIR), file_valid(DIR + "/missing"), file_valid("/refused/x") }), ({ -1, -1, -1 }));
    drop_dir(DIR);
}
