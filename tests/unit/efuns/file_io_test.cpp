// File contents efuns where the LPC test mudlib cannot reach: tail's
// messages (the last 1080 bytes of a file without the partial first line,
// in pieces of at most 999 characters) and their delivery to the command
// giver, and reads longer than a string or buffer may be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "efuns/file_io.h"
#include "file_fixture.h"

namespace {

// Feeds text through a scratch file to tail_messages and returns the pieces, so the first test can
// check the cutting without running LPC. The later tests go through the efuns themselves: one lets
// an object act as its own command giver and collect what tail sends it, the other lowers the
// string limit and reads past it.
std::vector<std::string> tail_of(const std::string &text) {
    scratch_dir_t dir;
    dir.write("f", text);
    int fd = open((dir.path + "/f").c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    std::vector<std::string> messages = tail_messages(fd);
    close(fd);
    return messages;
}

using lines_t = std::vector<std::string>;

TEST(Tail, Messages) {
    EXPECT_EQ(tail_of("a\nb\n"), (lines_t{"a\n", "b\n"})) << "a short file from its start";
    EXPECT_EQ(tail_of("no newline"), (lines_t{"no newline"}));
    EXPECT_EQ(tail_of(""), lines_t{});

    // The file has 3052 bytes, so the last 1080 begin at byte 1972: 28 x and a newline are
    // dropped, and the remaining 1051 characters split into 999 and 52.
    std::string head(2000, 'x'), last(1050, 'y');
    EXPECT_EQ(tail_of(head + "\n" + last + "\n"), (lines_t{std::string(999, 'y'), std::string(51, 'y') + "\n"}))
        << "the partial first line is dropped, a long line is cut";
    EXPECT_EQ(tail_of(std::string(3000, 'z')), lines_t{}) << "only a partial line";

    std::string lines;
    for (int i = 0; i < 200; i++) lines += "line " + std::to_string(i) + "\n";
    lines_t got = tail_of(lines);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "line 199\n");
    size_t bytes = 0;
    for (const std::string &m : got) bytes += m.size();
    EXPECT_LE(bytes, size_t(TAIL_BYTES));
    EXPECT_EQ(lines.substr(lines.size() - bytes), [&] {
        std::string joined;
        for (const std::string &m : got) joined += m;
        return joined;
    }()) << "whole lines up to the end";
    EXPECT_EQ(lines[lines.size() - bytes - 1], '\n') << "starts right after a newline";
}

TEST_F(FileEfunTest, TailTellsTheCommandGiver) {
    files.write("log.txt", "one\ntwo\n");
    program_t *prog = compile("string *got = ({ }); void catch_tell(string s) { got += ({ s }); }\n"
                              "mixed f() { return ({ tail(\"log.txt\"), got, tail(\"none\") }); }");
    ASSERT_NE(prog, nullptr);
    test_object_t ob(prog, "listener");
    svalue_t r;
    // The initializer of got runs only here; without it catch_tell would add to 0 instead of an
    // array.
    ASSERT_EQ(run_function(ob.ob, slot_of(prog, "#global_init#"), {}, &r), "");
    free_svalue(&r, "test");
    command_giver = ob.ob;
    // The elements of the returned array are evaluated from left to right, so got is read after
    // the first tail has filled it.
    EXPECT_EQ(run_function(ob.ob, slot_of(prog, "f"), {}, &r), "");
    command_giver = nullptr;
    EXPECT_EQ(repr(&r), "({ 1, ({ \"one\\n\", \"two\\n\" }), 0 })");
    free_svalue(&r, "test");
}

TEST_F(FileEfunTest, ReadsLongerThanAValueMayBe) {
    files.write("big", std::string(5000, 'x'));
    max_string_length = 1000;
    // A read over the limit gives 0 rather than a shortened value, and exactly 1000 characters
    // still pass. Buffers do not follow the string limit: 4096 bytes are accepted here.
    const efun_case_t cases[] = {
        {"read_file(\"big\")", "0"},
        {"read_bytes(\"big\", 0, 2000)", "0"},
        {"sizeof(read_bytes(\"big\", 4000, 1000))", "1000"},
        {"read_buffer(\"big\")", "0"},
        {"sizeof(read_buffer(\"big\", 0, 4096))", "4096"},
    };
    EXPECT_EXPRS(cases);
}

}  // namespace
