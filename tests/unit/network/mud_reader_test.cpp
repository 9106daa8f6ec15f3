// The MUD-mode framing of LPC sockets: a message collected from pieces of
// any size without taking bytes of the next one, the headers that are
// refused, bodies a peer can make malformed or too big, and the writer.
#include <arpa/inet.h>
#include <cstring>
#include <string>

#include "../values/values_fixture.h"
#include "interpreter/error_context.h"
#include "network/sockets_mud.h"
#include "persistence/value_text.h"

namespace {

constexpr uint32_t MAX_LEN = 10000;

struct MudReaderTest : ValuesTest {
    mud_reader_t reader{};
    void TearDown() override {
        mud_reader_clear(&reader);
        ValuesTest::TearDown();
    }

    // Feeds bytes in pieces of the given sizes (the last piece takes the
    // rest), never more than the reader asks for. Returns the status of the
    // last piece and checks that every earlier one needed more.
    mud_read_status_t feed(const std::string &bytes, std::initializer_list<size_t> pieces) {
        size_t at = 0;
        mud_read_status_t status = MUD_NEED_MORE;
        auto give = [&](size_t n) {
            while (n > 0) {
                EXPECT_EQ(status, MUD_NEED_MORE) << "bytes after the end of a message";
                size_t want;
                char *into = mud_reader_want(&reader, &want);
                size_t take = std::min(want, n);
                memcpy(into, bytes.data() + at, take);
                at += take;
                n -= take;
                status = mud_reader_got(&reader, take, MAX_LEN);
            }
        };
        for (size_t n : pieces) give(n);
        give(bytes.size() - at);
        return status;
    }

    // The value of the complete message in the reader, in saved text form.
    std::string taken() {
        svalue_t v;
        mud_reader_take(&reader, &v);
        std::string text = v.type == T_INT && v.subtype == T_UNDEFINED ? "UNDEF" : "";
        if (text.empty()) save_svalue_append(&v, &text);
        free_svalue(&v, "test");
        return text;
    }
};

std::string header(uint32_t len) {
    uint32_t n = htonl(len);
    return std::string(reinterpret_cast<const char *>(&n), sizeof n);
}

std::string frame(const std::string &text) { return header(uint32_t(text.size() + 1)) + text + std::string(1, '\0'); }

TEST_F(MudReaderTest, AMessageInPiecesIsOneValue) {
    std::string message = frame("({\"split\",5,([1:2.50000,]),})");
    EXPECT_EQ(feed(message, {2, 2, 3, 9}), MUD_MESSAGE);
    EXPECT_EQ(taken(), "({\"split\",5,([1:2.50000,]),})");
    // The reader waits for the next header, and asks only for it.
    size_t want;
    mud_reader_want(&reader, &want);
    EXPECT_EQ(want, MUD_HEADER_SIZE);
    EXPECT_EQ(feed(frame("7") , {1, 1, 1, 1, 1}), MUD_MESSAGE);
    EXPECT_EQ(taken(), "7");
}

TEST_F(MudReaderTest, RefusedHeaders) {
    for (uint32_t len : {0u, MAX_LEN + 1, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(feed(header(len), {3}), MUD_BAD_LENGTH) << len;
        mud_reader_clear(&reader);
    }
    EXPECT_EQ(feed(header(MAX_LEN), {}), MUD_NEED_MORE) << "the largest length allowed";
}

TEST_F(MudReaderTest, MalformedAndOversizedBodiesGiveUndefined) {
    const char *bodies[] = {"({1,2", "([\"a\":", "\"open", "(/1,/)x", "1.5e"};
    for (const char *body : bodies) {
        ASSERT_EQ(feed(frame(body), {}), MUD_MESSAGE) << body;
        EXPECT_EQ(taken(), "UNDEF") << body;
    }
    // More elements than an array may have: the reader's error stays here,
    // reported to nobody.
    max_array_size = 3;
    error_context_t *context = current_error_context;
    ASSERT_EQ(feed(frame("({1,2,3,4,5,})"), {}), MUD_MESSAGE);
    EXPECT_EQ(taken(), "UNDEF");
    EXPECT_EQ(current_error_context, context);
    EXPECT_EQ(num_error, 0);
    // A body without its NUL is all text.
    ASSERT_EQ(feed(header(2) + "42", {}), MUD_MESSAGE);
    EXPECT_EQ(taken(), "42");
    // The text ends at the first NUL.
    ASSERT_EQ(feed(header(6) + std::string("12\0abc", 6), {}), MUD_MESSAGE);
    EXPECT_EQ(taken(), "12");
}

TEST_F(MudReaderTest, TheWriterFramesTheSavedText) {
    svalue_t v{T_ARRAY, 0, {0}};
    v.u.arr = allocate_array(2);
    v.u.arr->item[0] = integer_value(1);
    v.u.arr->item[1] = malloced_value("a\n");
    std::string out = "before";
    mud_encode_message(&v, &out);
    EXPECT_EQ(out, "before" + frame("({1,\"a\r\",})"));
    EXPECT_EQ(feed(out.substr(6), {5}), MUD_MESSAGE);
    EXPECT_EQ(taken(), "({1,\"a\r\",})");
    free_svalue(&v, "test");
}

TEST_F(MudReaderTest, NestingLimit) {
    svalue_t v = integer_value(0);
    for (int level = 1; level <= MAX_SAVE_SVALUE_DEPTH + 1; level++) {
        svalue_t outer{T_ARRAY, 0, {0}};
        outer.u.arr = allocate_array(1);
        outer.u.arr->item[0] = v;
        v = outer;
        EXPECT_EQ(mud_value_too_deep(&v), level > MAX_SAVE_SVALUE_DEPTH) << level;
    }
    free_svalue(&v, "test");
}

}  // namespace
