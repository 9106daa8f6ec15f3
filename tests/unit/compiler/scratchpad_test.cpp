// Scratch memory: stack discipline of short pieces, long pieces on the heap,
// joins and reallocation keep their content.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/scratchpad.h"
#include "driver/driver_state.h"

namespace {

struct ScratchTest : ::testing::Test {
    void SetUp() override { reset_driver_state(); }
    void TearDown() override { scratch_destroy(); }
};

TEST_F(ScratchTest, FreeingTheTopPopsEarlierFreedPieces) {
    char *a = scratch_copy("alpha");
    char *b = scratch_copy("beta");
    char *c = scratch_copy("gamma");
    scratch_free(b);  // only marked
    EXPECT_STREQ(c, "gamma");
    scratch_free(c);  // pops c and b
    char *d = scratch_copy("delta");
    EXPECT_EQ(d, b) << "the space of b and c is reused";
    EXPECT_STREQ(a, "alpha");
    scratch_free(d);
    scratch_free(a);
    EXPECT_EQ(scratch_copy("x"), a) << "the block is empty again";
}

TEST_F(ScratchTest, LongAndOverflowingPiecesGoToTheHeap) {
    std::string long_text(300, 'q');
    char *l = scratch_copy(long_text.c_str());
    EXPECT_EQ(std::string(l), long_text);
    // Fill the block with 200-byte pieces until it overflows.
    std::string piece(199, 'p');
    for (int i = 0; i < 30; i++) EXPECT_EQ(std::string(scratch_copy(piece.c_str())), piece);
    scratch_free(l);
}

TEST_F(ScratchTest, JoinAndReallocKeepContent) {
    char *j = scratch_join(scratch_copy("abc"), scratch_copy("def"));
    EXPECT_STREQ(j, "abcdef");
    char *r = scratch_realloc(j, 400);
    EXPECT_STREQ(r, "abcdef");
    memset(r + 6, 'z', 393);
    r[399] = 0;
    char *s = scratch_realloc(r, 8);
    EXPECT_EQ(std::string(s, 6), "abcdef");
    scratch_free(s);
}

}  // namespace
