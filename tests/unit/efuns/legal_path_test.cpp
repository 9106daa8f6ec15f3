// legal_path: which relative paths the driver hands to the system.
#include <gtest/gtest.h>

#include "core/legal_path.h"

namespace {

// Runs legal_path over a table of accepted and refused paths. Dots matter only as a whole path
// component, so "..x/y" passes and "a/.." does not; a single "." is accepted just as the last
// component.
TEST(LegalPath, Table) {
    const struct {
        const char *path;
        bool legal;
    } cases[] = {
        {"std/room.c", true}, {".", true},         {"d/.", true},     {".plan", true},    {"..x/y", true},
        {"a/..x", true},      {"/etc/passwd", false}, {"a#1.c", false}, {"./a", false},   {"a/./b", false},
        {"..", false},        {"../x", false},     {"a/..", false},   {"a/../b", false},
        {"a/../../b", false}, {"a//../b", false},  {"//etc/passwd", false}, {"a/./", false},
    };
    for (const auto &c : cases) EXPECT_EQ(legal_path(c.path), c.legal) << c.path;
    // The explicit length keeps the zero byte inside the view; a plain C string would end at "a.c"
    // and be legal.
    EXPECT_FALSE(legal_path(std::string_view("a.c\0x", 5))) << "an embedded zero byte";
    EXPECT_TRUE(legal_path(std::string_view("a.c", 3)));
}

}  // namespace
