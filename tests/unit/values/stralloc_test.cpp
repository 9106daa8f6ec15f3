// The shared string table (hash, sizing, sharing, move-to-front, cutting)
// and malloced strings (long lengths, copies, unlinking before a write).
#include <cstring>
#include <string>

#include "core/outbuffer.h"
#include "core/rc.h"
#include "values_fixture.h"

namespace {

using StringTest = ValuesTest;

TEST(Whashstr, KnownValues) {
    struct {
        const char *text;
        // These results pin the hash function: an edit that changes any of them fails here. Empty
        // text hashes to 0.
        int hash;
    } cases[] = {{"", 0}, {"abc", 0xDF94}, {"a", 0x3862}, {"create", 0xC1A5}};
    for (const auto &c : cases) EXPECT_EQ(whashstr(c.text, SHARED_STRING_HASH_CHARS), c.hash) << c.text;
}

TEST(Whashstr, OnlyTheFirstLimitCharactersCount) {
    std::string a(25, 'q'), b(25, 'q');
    // With a limit of 20, index 20 is the first character left out and index 19 the last one
    // counted.
    b[20] = 'z';
    EXPECT_EQ(whashstr(a.c_str(), 20), whashstr(b.c_str(), 20));
    b[19] = 'z';
    EXPECT_NE(whashstr(a.c_str(), 20), whashstr(b.c_str(), 20));
    EXPECT_EQ(whashstr("abcdefghijkl", 10), whashstr("abcdefghijXY", 10));
}

TEST(StringTable, ChainCountIsTheNextPowerOfTwo) {
    struct {
        // Zero and negative settings give one chain, exact powers of two are kept, other values
        // round up, and 65536 is the ceiling.
        int configured, chains;
    } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {1000, 1024}, {1024, 1024}, {1025, 2048}, {1 << 20, 65536}};
    for (const auto &c : cases) EXPECT_EQ(string_table_chains(c.configured), c.chains) << c.configured;
}

TEST_F(StringTest, InitStringsSizesTheTableAndKeepsEarlierStrings) {
    // Shared before the table is resized, so init_strings has to carry it into its new chain at
    // the same address.
    char *early = make_shared_string("shared before the table is sized");
    config_int[HASH_TABLE_SIZE] = 1000;
    init_strings();
    EXPECT_EQ(htable_size, 1024);
    EXPECT_EQ(htable_size_minus_one, 1023);
    EXPECT_EQ(findstring("shared before the table is sized"), early);
    // This takes a second reference, hence the two frees below.
    EXPECT_EQ(make_shared_string("shared before the table is sized"), early);
    free_string(early);
    free_string(early);
    EXPECT_EQ(findstring("shared before the table is sized"), nullptr);
}

TEST_F(StringTest, SharingCountsAndTheLastFreeRemoves) {
    // The repeated lookup shows that the first miss did not add the text.
    EXPECT_EQ(findstring("never shared text"), nullptr);
    EXPECT_EQ(findstring("never shared text"), nullptr);
    char *s = make_shared_string("twice");
    char *t = make_shared_string("twice");
    EXPECT_EQ(s, t);
    EXPECT_EQ(counted_ref(s), 2);
    EXPECT_EQ(counted_size(s), 5);
    // ref_string returns its argument and raises the count to 3. Two frees leave the string
    // findable, and the third removes it from the table.
    EXPECT_EQ(ref_string(s), s);
    EXPECT_EQ(counted_ref(s), 3);
    free_string(s);
    free_string(s);
    EXPECT_EQ(findstring("twice"), s);
    free_string(s);
    EXPECT_EQ(findstring("twice"), nullptr);
}

TEST_F(StringTest, LookupMovesAStringToTheFrontOfItsChain) {
    // With one chain every string is in chain 0; the newest is at its head.
    config_int[HASH_TABLE_SIZE] = 1;
    init_strings();
    ASSERT_EQ(htable_size, 1);
    char *a = make_shared_string("mtf-a");
    char *b = make_shared_string("mtf-b");
    char *c = make_shared_string("mtf-c");
    // The characters start directly after the header inside the table's block. The chain goes from
    // c, b, a to a, c, b after the lookup, and to b, a, c after b is shared again.
    auto head_text = [] { return reinterpret_cast<char *>(&base_table[0]->hdr + 1); };
    EXPECT_EQ(head_text(), c);
    EXPECT_EQ(findstring("mtf-a"), a);
    EXPECT_EQ(head_text(), a);
    EXPECT_EQ(make_shared_string("mtf-b"), b);
    EXPECT_EQ(head_text(), b);
    // Pays for the second make_shared_string of "mtf-b"; findstring took no reference.
    free_string(b);
    for (char *s : {a, b, c}) free_string(s);
    for (const char *text : {"mtf-a", "mtf-b", "mtf-c"}) EXPECT_EQ(findstring(text), nullptr);
}

TEST_F(StringTest, SharedTextsAreCutToTheMaximumLength) {
    config_int[HASH_TABLE_SIZE] = 4096;
    init_strings();
    // The text is cut before it is looked up, so "abcdeXYZ" becomes "abcde" and shares the first
    // string, which then needs two frees.
    max_string_length = 5;
    char *s = make_shared_string("abcdefgh");
    EXPECT_STREQ(s, "abcde");
    EXPECT_EQ(make_shared_string("abcdeXYZ"), s);
    EXPECT_EQ(findstring("abcde"), s);
    EXPECT_EQ(findstring("abcd"), nullptr);
    free_string(s);
    free_string(s);
    EXPECT_EQ(findstring("abcde"), nullptr);
    // With a maximum of 0 every text is cut to the empty string, which is stored and found like
    // any other.
    max_string_length = 0;
    char *empty = make_shared_string("xyz");
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(findstring(""), empty);
    free_string(empty);
    EXPECT_EQ(findstring(""), nullptr);
}

TEST_F(StringTest, LongStringsUseTheOverflowSizeField) {
    char *s = int_new_string(70000);
    // Fills exactly the 70000 characters, so the zero checked at s[70000] was put there by
    // int_new_string.
    memset(s, 'x', 70000);
    EXPECT_EQ(counted_size(s), STRING_SIZE_OVERFLOW);
    EXPECT_EQ(counted_strlen(s), 70000u);
    EXPECT_EQ(s[70000], '\0');
    char *shared = make_shared_string(s);
    EXPECT_EQ(counted_strlen(shared), 70000u);
    free_string(shared);
    free_malloced_string(s);

    // The size field has 16 bits and 0xFFFF marks a length kept elsewhere. 65534 is thus the
    // longest length stored directly, and 65535 already uses the marker.
    struct {
        size_t len;
        uint16_t field;
    } cases[] = {{0, 0}, {65534, 65534}, {65535, 0xFFFF}, {65536, 0xFFFF}};
    for (const auto &c : cases) EXPECT_EQ(string_size_field(c.len), c.field) << c.len;
}

TEST_F(StringTest, CopiesAreCutAndExtendKeepsTheCount) {
    max_string_length = 4;
    char *c = int_string_copy("abcdefg");
    EXPECT_STREQ(c, "abcd");
    EXPECT_EQ(counted_ref(c), 1);
    // The count is set by hand to show that extending keeps it. The block may move, so the
    // returned pointer must replace the old one. The cut to 4 characters applies to the copy, not
    // to extend_string.
    counted_ref(c) = 2;
    c = extend_string(c, 6);
    memcpy(c + 4, "ef", 2);
    EXPECT_STREQ(c, "abcdef");
    EXPECT_EQ(counted_size(c), 6);
    EXPECT_EQ(counted_ref(c), 2);
    // One free for each of the two references.
    free_malloced_string(c);
    free_malloced_string(c);
}

TEST_F(StringTest, UnlinkMakesAPrivateWritableString) {
    // With a single reference the string is already private, so it is kept without a copy.
    svalue_t one = malloced_value("one");
    char *before = one.u.string;
    unlink_string_svalue(&one);
    EXPECT_EQ(one.u.string, before);

    svalue_t three = malloced_value("three");
    char *old = three.u.string;
    // Pretends there are two other holders. Unlinking copies the text and gives up one reference,
    // leaving 2 on the old string; the two frees at the end return them.
    counted_ref(old) = 3;
    unlink_string_svalue(&three);
    EXPECT_NE(three.u.string, old);
    EXPECT_STREQ(three.u.string, "three");
    EXPECT_EQ(counted_ref(old), 2);
    EXPECT_EQ(counted_ref(three.u.string), 1);

    svalue_t permanent = malloced_value("perm");
    char *perm = permanent.u.string;
    // A count of 0 marks a permanent string: unlinking copies it but must not count down. It is
    // therefore released directly through its header at the end.
    counted_ref(perm) = 0;
    unlink_string_svalue(&permanent);
    EXPECT_NE(permanent.u.string, perm);
    EXPECT_EQ(counted_ref(permanent.u.string), 1);
    EXPECT_EQ(counted_ref(perm), 0);

    svalue_t constant{T_STRING, STRING_CONSTANT, {0}};
    constant.u.const_string = "constant text";
    unlink_string_svalue(&constant);
    EXPECT_EQ(constant.subtype, STRING_MALLOCED);
    EXPECT_STREQ(constant.u.string, "constant text");

    // The value held the only reference, so unlinking also removes the text from the shared table.
    svalue_t shared = shared_value("shared text");
    unlink_string_svalue(&shared);
    EXPECT_EQ(shared.subtype, STRING_MALLOCED);
    EXPECT_STREQ(shared.u.string, "shared text");
    EXPECT_EQ(findstring("shared text"), nullptr);

    for (svalue_t *v : {&one, &three, &permanent, &constant, &shared}) free_svalue(v, "test");
    free_malloced_string(old);
    free_malloced_string(old);
    free(string_header(perm));
}

TEST_F(StringTest, StringLengthOfEveryForm) {
    svalue_t values[] = {malloced_value("four"), shared_value("fives"), {T_STRING, STRING_CONSTANT, {0}}};
    // Set separately because the braces in the array above initialise only the union's first
    // member.
    values[2].u.const_string = "six666";
    EXPECT_EQ(svalue_strlen(&values[0]), 4u);
    EXPECT_EQ(svalue_strlen(&values[1]), 5u);
    EXPECT_EQ(svalue_strlen(&values[2]), 6u);
    for (svalue_t &v : values) free_svalue(&v, "test");
}

TEST(StringStatus, SaysThereAreNoStatistics) {
    outbuffer_t out;
    outbuf_zero(&out);
    // Without the verbose flag nothing is written; with it only the notice is. Both calls return
    // 0.
    EXPECT_EQ(add_string_status(&out, 0), 0);
    EXPECT_EQ(out.used, 0);
    EXPECT_EQ(add_string_status(&out, 1), 0);
    EXPECT_STREQ(out.buffer, "<String statistics disabled, no information available>\n");
}

}  // namespace
