// The text builder: exact first allocation, growth by doubling, the cap at
// 65535 characters with the rest cut off, and handing the text over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/outbuffer.h"

namespace {

struct builder_t {
    outbuffer_t ob;
    builder_t() { outbuf_zero(&ob); }
    // Copies exactly `used` characters, so the check does not depend on a terminating zero; a
    // builder that was never added to has a null buffer and reads as empty.
    std::string text() const { return ob.buffer ? std::string(ob.buffer, size_t(ob.used)) : std::string(); }
};

// The 5 characters of "hello" get exactly 5. Adding 7 more needs 12, so the buffer grows to 24.
// The next 1 and 4 characters bring the text to 17, which still fits, and outbuf_fix trims the
// allocation to those 17.
TEST(Outbuffer, FirstAdditionIsExactAndLaterOnesDouble) {
    builder_t b;
    outbuf_add(&b.ob, "hello");
    EXPECT_EQ(b.ob.real_size, 5);
    outbuf_add(&b.ob, ", world");
    EXPECT_EQ(b.ob.real_size, 24) << "twice the 12 characters needed";
    outbuf_addchar(&b.ob, '!');
    outbuf_addv(&b.ob, " %d%s", 42, "x");
    EXPECT_EQ(b.text(), "hello, world! 42x");
    outbuf_fix(&b.ob);
    EXPECT_EQ(b.ob.real_size, b.ob.used);
    EXPECT_EQ(b.text(), "hello, world! 42x");
}

TEST(Outbuffer, ACharacterFirstStartsWithRoomForEighty) {
    builder_t b;
    outbuf_addchar(&b.ob, 'a');
    EXPECT_EQ(b.ob.real_size, 80);
    EXPECT_EQ(b.text(), "a");
}

TEST(Outbuffer, TextBeyondTheMaximumIsCutOffAndTheBuilderStaysFull) {
    builder_t b;
    std::string block(40000, 'x');
    outbuf_add(&b.ob, block.c_str());
    // Two blocks make 80000 characters, so only the first 25535 of the second are kept.
    outbuf_add(&b.ob, block.c_str());
    EXPECT_EQ(b.ob.used, OUTBUF_MAX_LENGTH);
    EXPECT_EQ(b.ob.real_size, OUTBUF_MAX_LENGTH);
    outbuf_add(&b.ob, "more");
    outbuf_addchar(&b.ob, 'y');
    EXPECT_EQ(b.text(), std::string(OUTBUF_MAX_LENGTH, 'x'));
}

TEST(Outbuffer, TakingTheTextEmptiesTheBuilder) {
    builder_t b;
    EXPECT_EQ(outbuf_take(&b.ob), nullptr) << "nothing added";
    outbuf_add(&b.ob, "report");
    // The caller owns the text taken and releases it with free(); the builder starts again from a
    // null buffer.
    char *text = outbuf_take(&b.ob);
    EXPECT_STREQ(text, "report");
    free(text);
    EXPECT_EQ(b.ob.buffer, nullptr);
    EXPECT_EQ(b.ob.used, 0);
}

}  // namespace
