// Object name normalisation.
#include <gtest/gtest.h>

#include <string>

#include "objects/object_name.h"

namespace {

// Feeds strip_name a table of names and expected results, then tests the length limit and
// check_name, which accepts leading slashes but not a double slash further in.
TEST(ObjectName, StripNameTable) {
    const struct {
        const char *in;
        strip_result_t result;
        const char *out;
    } cases[] = {
        {"a.c", STRIP_OK, "a"},
        {"/a", STRIP_OK, "a"},
        {"//a.c", STRIP_OK, "a"},
        {"std/room.c", STRIP_OK, "std/room"},
        {"x.c.c", STRIP_OK, "x"},
        {".c", STRIP_OK, ".c"},
        {"ab.c", STRIP_OK, "ab"},
        {"a.cc", STRIP_OK, "a.cc"},
        {"dir/", STRIP_OK, "dir/"},
        {"", STRIP_OK, ""},
        {"a//b", STRIP_DOUBLE_SLASH, nullptr},
        {"/x/y//", STRIP_DOUBLE_SLASH, nullptr},
    };
    for (const auto &c : cases) {
        char buf[LOAD_NAME_SIZE];
        EXPECT_EQ(strip_name(c.in, buf, sizeof buf), c.result) << c.in;
        // A null expectation marks a refused name, for which the buffer's contents are left
        // unchecked.
        if (c.out) {
            EXPECT_STREQ(buf, c.out) << c.in;
        }
    }
}

TEST(ObjectName, LongNamesAreRefusedNotCut) {
    char buf[LOAD_NAME_SIZE];
    // With its terminating zero this name fills the buffer exactly.
    std::string fits(LOAD_NAME_SIZE - 1, 'x');
    EXPECT_EQ(strip_name(fits.c_str(), buf, sizeof buf), STRIP_OK);
    EXPECT_EQ(std::string(buf), fits);
    // The input is three characters longer than the limit allows, yet what remains after stripping
    // fits.
    EXPECT_EQ(strip_name(("/" + fits + ".c").c_str(), buf, sizeof buf), STRIP_OK) << "slashes and .c do not count";
    EXPECT_EQ(strip_name((fits + "y").c_str(), buf, sizeof buf), STRIP_TOO_LONG);
}

TEST(ObjectName, CheckName) {
    EXPECT_TRUE(check_name("//a/b"));
    EXPECT_FALSE(check_name("a//b"));
}

}  // namespace
