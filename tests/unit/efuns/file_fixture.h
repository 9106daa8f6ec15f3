// Shared set-up for tests of the file efuns run in this process: LPC code
// on a bare test object, without a master (so every access is allowed by
// it), with a scratch directory as the working directory, which is what
// the efuns take as the mudlib directory.
#pragma once
#include <climits>
#include <unistd.h>

#include "../driver_process.h"
#include "core/rc.h"
#include "efun_run_fixture.h"

// Limits the file tests run with.
constexpr int TEST_READ_LIMIT = 10000;
constexpr int TEST_BYTE_TRANSFER = 10000;

struct FileEfunTest : EfunTest {
    scratch_dir_t files;
    std::string old_cwd;
    file_sign_key_t saved_key;
    int saved_read_limit, saved_transfer;

    void SetUp() override {
        EfunTest::SetUp();
        saved_key = file_sign_key;
        saved_read_limit = config_int[MAX_READ_FILE_SIZE];
        saved_transfer = config_int[MAX_BYTE_TRANSFER];
        config_int[MAX_READ_FILE_SIZE] = TEST_READ_LIMIT;
        config_int[MAX_BYTE_TRANSFER] = TEST_BYTE_TRANSFER;
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        ASSERT_EQ(chdir(files.path.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        file_sign_key = saved_key;
        config_int[MAX_READ_FILE_SIZE] = saved_read_limit;
        config_int[MAX_BYTE_TRANSFER] = saved_transfer;
        EfunTest::TearDown();
    }
};
