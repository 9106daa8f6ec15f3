// tail's messages: the last 1080 bytes of a file without the partial first
// line, in pieces of at most 999 characters.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "../driver_process.h"
#include "efuns/file_io.h"

namespace {

std::vector<std::string> tail_of(const std::string &text) {
    scratch_dir_t dir;
    dir.write("f", text);
    int fd = open((dir.path + "/f").c_str(), O_RDONLY);
    // A failed open is recorded without stopping: ASSERT_GE returns no value, so it cannot be used
    // in a function that returns one.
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

    // The last line takes 1051 bytes, so a window of 1080 begins 29 bytes earlier: 28 x's and
    // their newline, which are dropped. The 1050 y's then split into 999 and 51.
    std::string head(2000, 'x'), last(1050, 'y');
    EXPECT_EQ(tail_of(head + "\n" + last + "\n"), (lines_t{std::string(999, 'y'), std::string(51, 'y') + "\n"}))
        << "the partial first line is dropped, a long line is cut";
    EXPECT_EQ(tail_of(std::string(3000, 'z')), lines_t{}) << "only a partial line";

    std::string lines;
    // The lines total 70 + 720 + 900 = 1690 bytes, so the window starts at byte 610, in the middle
    // of an 8-byte line. Its last 4 bytes are dropped and 1076 are left.
    for (int i = 0; i < 200; i++) lines += "line " + std::to_string(i) + "\n";
    lines_t got = tail_of(lines);
    // got.back() below needs at least one message.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "line 199\n");
    size_t bytes = 0;
    for (const std::string &m : got) bytes += m.size();
    EXPECT_LE(bytes, size_t(TAIL_BYTES));
    // The joined messages must equal the end of the text byte for byte, which rules out gaps,
    // repeats and changes of order between them.
    EXPECT_EQ(lines.substr(lines.size() - bytes), [&] {
        std::string joined;
        for (const std::string &m : got) joined += m;
        return joined;
    }()) << "whole lines up to the end";
    EXPECT_EQ(lines[lines.size() - bytes - 1], '\n') << "starts right after a newline";
}

}  // namespace
