// The buffer efuns on buffers in memory, and crc32.
#include "efun_run_fixture.h"

namespace {

// Runs LPC snippets through the fixture and compares the compact form of each result, with a
// runtime error showing up as "error ..." text. The write and read tests put the buffer's set-up
// in front of each row, so a row starts from fresh bytes and cannot see what an earlier one wrote.
TEST_F(EfunTest, AllocateBuffer) {
    const efun_case_t cases[] = {
        {"allocate_buffer(0)", "<buffer>"},
        {"allocate_buffer(3)", "<buffer 00 00 00>"},
        {"allocate_buffer(-1)", "error *Illegal buffer size.\n"},
        {"allocate_buffer(4097)", "error *Illegal buffer size.\n"},
    };
    EXPECT_EXPRS(cases);
}

TEST_F(EfunTest, WriteBuffer) {
    // An int goes in as four bytes, high byte first, and a negative start counts from the end: -2
    // in four bytes is index 2. A write that does not fit whole changes nothing and gives 0, yet
    // an empty string at index 4, just past the end, succeeds.
    const efun_case_t cases[] = {
        {"write_buffer(b, 0, 0x01020304), b", "({ 1, <buffer 01 02 03 04> })"},
        {"write_buffer(b, 1, 0x01020304), b", "({ 0, <buffer 00 00 00 00> })"},
        {"write_buffer(b, -2, \"xy\"), b", "({ 1, <buffer 00 00 78 79> })"},
        {"write_buffer(b, -5, \"x\"), b", "({ 0, <buffer 00 00 00 00> })"},
        {"write_buffer(b, 3, \"xy\"), b", "({ 0, <buffer 00 00 00 00> })"},
        {"write_buffer(b, 1, allocate_buffer(2)), write_buffer(b, 4, \"\"), b", "({ 1, 1, <buffer 00 00 00 00> })"},
    };
    for (const efun_case_t &c : cases) {
        std::string src = std::string("buffer b = allocate_buffer(4); return ({ ") + c.expr + " });";
        EXPECT_EQ(body(src), c.result) << c.expr;
    }
    EXPECT_EQ(expr("write_buffer(allocate_buffer(4), 0, 1.5)")
                  .rfind("error *Bad argument 3 to write_buffer()\nExpected: int or string or buffer", 0),
              0u);
}

TEST_F(EfunTest, ReadBuffer) {
    const char *fill = "buffer b = allocate_buffer(4); write_buffer(b, 0, \"ab\"); write_buffer(b, 3, \"c\");";
    // The bytes are 61 62 00 63, and a read stops at the first zero byte. So -2 lands on the zero
    // and gives "", while a start outside the buffer gives the int 0.
    const efun_case_t cases[] = {
        {"read_buffer(b)", "\"ab\""},
        {"read_buffer(b, 0, 0)", "\"ab\""},
        {"read_buffer(b, 1, 1)", "\"b\""},
        {"read_buffer(b, 3)", "\"c\""},
        {"read_buffer(b, -1, 1)", "\"c\""},
        {"read_buffer(b, -2, 1)", "\"\""},
        {"read_buffer(b, 4)", "0"},
        {"read_buffer(b, -5)", "0"},
        {"read_buffer(b, 0, -1)", "0"},
    };
    for (const efun_case_t &c : cases)
        EXPECT_EQ(body(std::string(fill) + " return " + c.expr + ";"), c.result) << c.expr;
}

TEST_F(EfunTest, Crc32) {
    // The result is the standard CRC-32 without its final complement: "abc" has 0x352441C2, or
    // 891568578, and its complement is -891568579. Empty input leaves all bits set, which is -1.
    const efun_case_t cases[] = {
        {"crc32(\"\")", "-1"},
        {"crc32(\"abc\")", "-891568579"},
        {"crc32(allocate_buffer(0))", "-1"},
    };
    EXPECT_EXPRS(cases);
    EXPECT_EQ(body("buffer b = allocate_buffer(3); write_buffer(b, 0, \"abc\"); return crc32(b);"), "-891568579");
}

}  // namespace
