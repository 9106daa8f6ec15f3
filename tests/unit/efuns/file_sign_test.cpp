// file_crypt and file_valid under the configured file signature key: a
// signature depends on every part of the key, and a file signed under one
// key is not valid under another.
#include <gtest/gtest.h>

#include "file_fixture.h"

namespace {

struct FileSignTest : FileEfunTest {
    void SetUp() override {
        FileEfunTest::SetUp();
        files.write("body.c", "inherit \"/std/room\";\nvoid create() { set_short(\"a room\"); }\n");
    }
};

const file_sign_key_t key_a = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0x5a3c96e1, 0x1f2e3d4c};

TEST_F(FileSignTest, SignatureDependsOnTheKey) {
    file_sign_key = key_a;
    std::string a = expr("file_crypt(\"body.c\")");
    ASSERT_EQ(a.size(), 18u) << a;
    file_sign_key_t other_start = key_a, other_xor = key_a, other_add = key_a;
    other_start.start[0] ^= 0x40;
    other_xor.state_xor ^= 0x100;
    other_add.state_add += 0x10000;
    for (const file_sign_key_t &k : {other_start, other_xor, other_add}) {
        file_sign_key = k;
        EXPECT_NE(expr("file_crypt(\"body.c\")"), a);
    }

    file_sign_key = key_a;
    std::string sign = "string s = file_crypt(\"body.c\"); write_file(\"signed.c\", \"// SN:\" + s + \"\\n\" + "
                       "read_file(\"body.c\"));";
    EXPECT_EQ(body(sign + " return file_valid(\"signed.c\");"), "1");
    file_sign_key = other_add;
    EXPECT_EQ(expr("file_valid(\"signed.c\")"), "0") << "signed under another key";
}

}  // namespace
