// file_crypt and file_valid under the configured file signature key: a
// signature depends on every part of the key, and a file signed under one
// key is not valid under another.
#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

#include "../driver_process.h"
#include "efun_run_fixture.h"

namespace {

constexpr int TEST_READ_LIMIT = 10000;

struct FileSignTest : EfunTest {
    scratch_dir_t files;
    std::string old_cwd;
    file_sign_key_t saved_key;
    int saved_read_limit;

    // The efuns see paths relative to the working directory, as the driver
    // does in its mudlib directory.
    void SetUp() override {
        EfunTest::SetUp();
        saved_key = file_sign_key;
        saved_read_limit = config_int[MAX_READ_FILE_SIZE];
        config_int[MAX_READ_FILE_SIZE] = TEST_READ_LIMIT;
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        files.write("body.c", "inherit \"/std/room\";\nvoid create() { set_short(\"a room\"); }\n");
        ASSERT_EQ(chdir(files.path.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        file_sign_key = saved_key;
        config_int[MAX_READ_FILE_SIZE] = saved_read_limit;
        EfunTest::TearDown();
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
