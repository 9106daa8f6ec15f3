// Program images: a program written and built again reads the same in a
// full dump, and the reader survives every single-byte change and every
// truncation of a valid image (run under the sanitizers): what it accepts
// is a consistent program that dumps, looks up its lines and is written
// again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bytecode/disassembler.h"
#include "bytecode/program_image.h"
#include "compile_fixture.h"

namespace {

// The tests compile a program with one inherit, write it to bytes, and build a second program from
// those bytes or from a damaged copy. The fixture keeps the base program loaded, since an image is
// resolved against that same program when it is read. Reading goes through build(), which checks
// the bytes first and makes a program only when they pass. Whoever gets a program from build()
// owns it and must free it, which also gives back the reference build() took on the base.
const char *const BASE = "int counter;\n"
                         "varargs int add(int a, int b) { return counter += a + b; }\n";

// Something of every table and of every kind of operand.
const char *const MANY = "#pragma save_types\n"
                         "inherit \"base\";\n"
                         "class point { int x; int y; string label; }\n"
                         "mapping names = ([ \"a\": 1 ]);\n"
                         "string *list = ({ \"p\", \"q\" });\n"
                         "int kind(mixed s) {\n"
                         "    switch (s) {\n"
                         "    case \"apple\": return 1;\n"
                         "    case \"pear\": case \"plum\": return 2;\n"
                         "    case 0: return 3;\n"
                         "    default: return 4;\n"
                         "    }\n"
                         "}\n"
                         "int range(int n) {\n"
                         "    switch (n) { case 1..5: return 1; case 7: return 2; case 10..12: return 3; }\n"
                         "    switch (n) { case 0: return 10; case 1: return 11; case 2: return 12; }\n"
                         "    return 0;\n"
                         "}\n"
                         "int loops(int n) {\n"
                         "    int i, total;\n"
                         "    for (i = 0; i < n; i++) total += i;\n"
                         "    while (n--) total++;\n"
                         "    foreach (string k, int v in names) total += v;\n"
                         "    foreach (string s in list) total += strlen(s);\n"
                         "    return total;\n"
                         "}\n"
                         "mixed closures(int x) {\n"
                         "    function f = (: $1 + counter :);\n"
                         "    function g = function(int a) { int b = a * 2; return b + 1; };\n"
                         "    function h = (: kind :);\n"
                         "    return ({ evaluate(f, 1), evaluate(g, 2), evaluate(h, \"pear\"), catch(error(\"e\")) });\n"
                         "}\n"
                         "string made() { class point p = new(class point, x: 1, y: 2, label: \"pt\"); return p->label; }\n"
                         "int inherited() { return base::add(1) + add(2, 3); }\n"
                         "private int hidden() { return 9; }\n"
                         "static int guarded() { return hidden() ? 1.5 > 1.0 : 0; }\n";

struct ProgramImageTest : CompileTest {
    program_t *base = nullptr;
    program_t *many = nullptr;
    void SetUp() override {
        CompileTest::SetUp();
        // The base has to be loaded before MANY is compiled, because MANY names it in its inherit
        // line and calls base::add.
        base = load(BASE, "base.c");
        many = compile(MANY, "many.c");
        ASSERT_TRUE(base && many) << joined_messages();
    }
    void TearDown() override {
        // A failed assertion in SetUp still leads here, so many may be null.
        if (many) free_prog(many, true);
        CompileTest::TearDown();
    }
    // dump_prog writes only to a stream, so the text goes through a temporary file and is read
    // back after a rewind. Reading in blocks lets the dump have any length, and appending n bytes
    // keeps the last, shorter block exact.
    std::string dump(program_t *prog) {
        FILE *f = tmpfile();
        dump_prog(prog, f, DUMP_DISASSEMBLY | DUMP_LINE_NUMBERS);
        fflush(f);
        rewind(f);
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
        return text;
    }
    // Builds the program of bytes, or null when the reader refuses them.
    program_t *build(const std::vector<unsigned char> &bytes) {
        program_image_t image;
        size_t used = 0;
        if (!parse_program_image(bytes.data(), bytes.size(), image, &used)) return nullptr;
        // The count is tested first because &base stands for an array of exactly one program. An
        // image that names no inherit or two of them is refused before the array is looked at.
        if (image.inherit_names.size() != 1 || !image_fits_inherits(image, &base)) return nullptr;
        // The new program gives up one reference on its inherit when it is freed. Without this
        // extra one, the many builds and frees of the mutation test would use up the fixture's own
        // reference.
        reference_prog(base, "inheritance");
        return make_program_from_image(image, {base}, false);
    }
};

// Two comparisons are made: the dumps show that the content survived, and the second image shows
// that the bytes depend on neither the id number nor the place in memory, as both differ between
// the two programs.
TEST_F(ProgramImageTest, AProgramBuiltFromItsImageDumpsTheSame) {
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(write_program_image(many, bytes));
    program_t *again = build(bytes);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->id_number, many->id_number) << "a built program is a new program";
    EXPECT_EQ(dump(again), dump(many)) << "code bytes, tables, strings and line numbers";
    std::vector<unsigned char> second;
    ASSERT_TRUE(write_program_image(again, second));
    EXPECT_EQ(second, bytes) << "writing is deterministic";
    free_prog(again, true);
}

TEST_F(ProgramImageTest, EveryChangedByteAndEveryTruncationIsSafe) {
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(write_program_image(many, bytes));
    int accepted = 0, refused = 0;
    // Takes one candidate image through the whole life of a program. A refusal ends it at once; an
    // accepted program is dumped, searched for lines, written, read again and freed.
    auto try_bytes = [&](const std::vector<unsigned char> &b) {
        program_t *prog = build(b);
        if (!prog) {
            refused++;
            return;
        }
        accepted++;
        // The text is of no interest here, only that dumping a changed program stays within its
        // tables.
        FILE *null = fopen("/dev/null", "w");
        dump_prog(prog, null, DUMP_DISASSEMBLY | DUMP_LINE_NUMBERS);
        fclose(null);
        for (int i = 0; i < prog->num_defined_functions; i++) {
            const char *file;
            int line;
            // The status and the outputs are ignored, as a changed line table may give any answer.
            // The lookup only has to end without a bad access.
            find_line(prog, prog->code + prog->defined_functions[i].address, &file, &line);
        }
        std::vector<unsigned char> again;
        EXPECT_TRUE(write_program_image(prog, again));
        program_t *twice = build(again);
        EXPECT_NE(twice, nullptr) << "an accepted program is written and read again";
        if (twice) free_prog(twice, true);
        free_prog(prog, true);
    };
    for (size_t i = 0; i < bytes.size(); i++) {
        // The masks invert the whole byte, its lowest bit and its highest bit: a 5 becomes 250, 4
        // and 133. That gives both small steps and large jumps in counts and offsets.
        for (int flip : {0xFF, 0x01, 0x80}) {
            // A fresh copy for each mask keeps the damage to a single byte.
            std::vector<unsigned char> b = bytes;
            b[i] = static_cast<unsigned char>(b[i] ^ flip);
            try_bytes(b);
        }
    }
    // The lengths run from the empty image to one byte short of the full one; the full image is
    // valid and is left out.
    for (size_t n = 0; n < bytes.size(); n++) try_bytes(std::vector<unsigned char>(bytes.begin(), bytes.begin() + long(n)));
    // Both counters must move, or one of the two paths above would have gone untested.
    EXPECT_GT(refused, 0);
    EXPECT_GT(accepted, 0) << "changes inside texts and numbers still make programs";
}

}  // namespace
