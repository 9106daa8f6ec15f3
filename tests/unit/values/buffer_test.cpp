// Buffers and class values: the shared empty buffer, size limits, reads and
// writes with negative offsets and out-of-range requests, the CRC, and
// class values built empty or from moved values.
#include <cstring>
#include <string>

#include "core/crc32.h"
#include "core/error.h"
#include "interpreter/error_context.h"
#include "interpreter/push.h"
#include "values/class.h"
#include "values_fixture.h"

namespace {

using BufferTest = ValuesTest;

// The count is explicit because the bytes may contain zeros: "ab\0c" with n = 4 arrives whole. The
// caller owns the result and must release it with free_buffer or through an svalue that holds it.
buffer_t *buffer_of(const char *bytes, int n) {
    buffer_t *b = allocate_buffer(n);
    memcpy(b->item, bytes, n);
    return b;
}

// Uses the stored size instead of stopping at a zero byte, so comparisons cover zeros and the full
// length.
std::string bytes_of(const buffer_t *b) { return std::string(reinterpret_cast<const char *>(b->item), b->size); }

TEST_F(BufferTest, AllocationLimitsAndTheEmptyBuffer) {
    // The shared empty buffer may have other holders, so its count is checked relative to this
    // starting value. A zero-sized request adds one reference, and each reference taken here is
    // given back.
    uint32_t refs = null_buf.ref;
    buffer_t *b = allocate_buffer(0);
    EXPECT_EQ(b, &null_buf);
    EXPECT_EQ(null_buf.ref, refs + 1);
    free_buffer(b);
    EXPECT_EQ(null_buffer(), &null_buf);
    free_buffer(&null_buf);
    b = allocate_buffer(16);
    EXPECT_EQ(b->size, 16u);
    EXPECT_EQ(bytes_of(b), std::string(16, '\0'));
    free_buffer(b);
    // Both sizes must raise the same error; reaching the line after the call means nothing was
    // thrown and fails the test.
    for (int n : {-1, 4097}) {
        try {
            allocate_buffer(n);
            ADD_FAILURE() << n;
        } catch (const error_exception_t &e) {
            EXPECT_EQ(e.text, "*Illegal buffer size.\n");
        }
    }
}

TEST_F(BufferTest, WriteFitsOrChangesNothing) {
    const unsigned char word[] = {1, 2, 3, 4};
    // A negative start counts from the end: -2 in a 4-byte buffer is offset 2, so 1 and 2 land in
    // the last two bytes. An empty write is accepted at offset 4, just past the end, but not at 5.
    // The last row would overflow a signed 32-bit start + len.
    struct {
        int start;
        size_t len;
        int result;
        std::string after;
    } cases[] = {
        {0, 4, 1, std::string("\1\2\3\4", 4)},
        {1, 4, 0, std::string(4, '\0')},
        {-2, 2, 1, std::string("\0\0\1\2", 4)},
        {-4, 4, 1, std::string("\1\2\3\4", 4)},
        {-5, 1, 0, std::string(4, '\0')},
        {4, 0, 1, std::string(4, '\0')},
        {5, 0, 0, std::string(4, '\0')},
        {2147483647, 1, 0, std::string(4, '\0')},
    };
    // Each case gets a fresh zeroed buffer, so the expected bytes come from that one write.
    for (const auto &c : cases) {
        buffer_t *b = allocate_buffer(4);
        EXPECT_EQ(write_buffer(b, c.start, word, c.len), c.result) << c.start;
        EXPECT_EQ(bytes_of(b), c.after) << c.start;
        free_buffer(b);
    }
}

TEST_F(BufferTest, ReadStopsAtZeroAndRefusesBadRanges) {
    buffer_t *b = buffer_of("ab\0c", 4);
    // A length of 0 means up to the end, and a length of 99 is clipped. A zero byte ends the text,
    // so reading at -2 (offset 2) gives an empty string, which differs from null. Unlike a write,
    // a read at offset 4 is refused.
    struct {
        int start, len;
        const char *result;  // null: no result
    } cases[] = {
        {0, 0, "ab"}, {0, 1, "a"},   {3, 0, "c"},      {-1, 1, "c"},   {-2, 1, ""},     {1, 99, "b"},
        {4, 0, nullptr}, {-5, 1, nullptr}, {0, -1, nullptr}, {-2147483647 - 1, 0, nullptr},
    };
    for (const auto &c : cases) {
        char *s = read_buffer(b, c.start, c.len);
        if (!c.result) {
            EXPECT_EQ(s, nullptr) << c.start << "," << c.len;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.start << "," << c.len;
        EXPECT_STREQ(s, c.result) << c.start << "," << c.len;
        // The caller holds the only reference to the returned string and must free it.
        EXPECT_EQ(counted_ref(s), 1);
        free_malloced_string(s);
    }
    free_buffer(b);
}

TEST_F(BufferTest, WritingValues) {
    buffer_t *b = allocate_buffer(4);
    // Integers are written as four bytes, highest first. At offset 1 they would need offsets 1 to
    // 4, one more than the buffer has.
    svalue_t word = integer_value(0x01020304);
    EXPECT_EQ(write_buffer_svalue(b, 0, &word), 1);
    EXPECT_EQ(bytes_of(b), std::string("\1\2\3\4", 4));
    svalue_t zero = integer_value(0);
    EXPECT_EQ(write_buffer_svalue(b, 1, &zero), 0);
    EXPECT_EQ(bytes_of(b), std::string("\1\2\3\4", 4)) << "a write that does not fit changes nothing";
    // Only the two characters are written, without a terminator: -2 becomes offset 2 and "xy"
    // exactly fills the rest.
    svalue_t text = malloced_value("xy");
    EXPECT_EQ(write_buffer_svalue(b, -2, &text), 1);
    EXPECT_EQ(bytes_of(b), std::string("\1\2xy", 4));
    // Source and destination are the same memory here. The value borrows b without adding a
    // reference, so only free_buffer at the end releases it.
    svalue_t self{T_BUFFER, 0, {0}};
    self.u.buf = b;
    EXPECT_EQ(write_buffer_svalue(b, 0, &self), 1);
    EXPECT_EQ(bytes_of(b), std::string("\1\2xy", 4));
    EXPECT_EQ(svalue_crc32(&self), svalue_crc32(&self));
    free_svalue(&text, "test");
    free_buffer(b);
}

TEST(Crc32, KnownValuesAndBuffersAgreeWithStrings) {
    auto crc = [](const char *s) {
        return static_cast<int32_t>(compute_crc32(reinterpret_cast<const unsigned char *>(s), strlen(s)));
    };
    EXPECT_EQ(crc(""), -1);
    EXPECT_EQ(crc("abc"), -891568579);
    // compute_crc32 omits the final inversion of standard CRC-32. The standard result for
    // "123456789" is therefore inverted here, and empty input leaves all bits set, which is -1.
    EXPECT_EQ(compute_crc32(reinterpret_cast<const unsigned char *>("123456789"), 9), ~0xCBF43926u);
    // This test runs without the fixture, so the limit must be set before the buffer is allocated.
    max_buffer_size = 16;
    svalue_t buf{T_BUFFER, 0, {0}};
    buf.u.buf = buffer_of("abc", 3);
    svalue_t str{T_STRING, STRING_CONSTANT, {0}};
    str.u.const_string = "abc";
    EXPECT_EQ(svalue_crc32(&buf), -891568579);
    EXPECT_EQ(svalue_crc32(&str), -891568579);
    free_svalue(&buf, "test");
}

using ClassTest = ValuesTest;

TEST_F(ClassTest, EmptyClassValuesHoldPlainZeros) {
    array_t *c = allocate_class_by_size(3);
    EXPECT_EQ(c->size, 3);
    EXPECT_EQ(c->ref, 1u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(c->item[i].type, T_INT);
        EXPECT_EQ(c->item[i].subtype, 0);
    }
    free_class(c);
}

TEST_F(ClassTest, MembersMoveIn) {
    // The references move into the class, so the members are not freed here; the count of 1
    // checked below shows that no extra one was taken.
    svalue_t members[3] = {integer_value(1), shared_value("member"), integer_value(3)};
    array_t *c = allocate_class_from(3, members);
    EXPECT_EQ(c->item[0].u.number, 1);
    EXPECT_STREQ(c->item[1].u.string, "member");
    EXPECT_EQ(c->item[2].u.number, 3);
    EXPECT_EQ(counted_ref(c->item[1].u.string), 1);
    // Freeing the wrapping value releases the class and, with it, the last reference to "member".
    svalue_t v{T_CLASS, 0, {0}};
    v.u.arr = c;
    free_svalue(&v, "test");
    EXPECT_EQ(findstring("member"), nullptr);
}

}  // namespace
