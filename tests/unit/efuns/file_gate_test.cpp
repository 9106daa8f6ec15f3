// The path gate and symbolic links: reading follows any link, writing
// follows only links that stay inside the mudlib directory (a link out of
// it, or one that leads nowhere, is refused like a master's refusal); and
// link(), which asks the master's valid_link first.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "file_fixture.h"
#include "objects/master.h"

namespace {

struct FileGateTest : FileEfunTest {
    scratch_dir_t outside;

    // real/ is a folder; in_link leads to it, out_link to a folder outside
    // the mudlib, file_out to a file there, dangling to nothing outside.
    void SetUp() override {
        FileEfunTest::SetUp();
        files.mkdir("real");
        outside.write("target.txt", "outside\n");
        ASSERT_EQ(symlink("real", "in_link"), 0);
        ASSERT_EQ(symlink(outside.path.c_str(), "out_link"), 0);
        ASSERT_EQ(symlink((outside.path + "/target.txt").c_str(), "file_out"), 0);
        ASSERT_EQ(symlink((outside.path + "/none").c_str(), "dangling"), 0);
    }

    bool outside_has(const std::string &name) {
        struct stat st;
        return lstat((outside.path + "/" + name).c_str(), &st) == 0;
    }
};

TEST_F(FileGateTest, WritesStayInside) {
    const efun_case_t cases[] = {
        {"write_file(\"in_link/a\", \"1\")", "1"},
        {"read_file(\"real/a\")", "\"1\""},
        {"write_file(\"out_link/a\", \"1\")", "0"},
        {"write_file(\"out_link/no/such/dir/a\", \"1\")", "0"},
        {"write_file(\"file_out\", \"x\", 1)", "0"},
        {"write_bytes(\"file_out\", 0, \"x\")", "0"},
        {"write_file(\"dangling\", \"x\")", "0"},
        {"mkdir(\"out_link/d\")", "0"},
        {"cp(\"real/a\", \"out_link\")", "-2"},
        {"rename(\"real/a\", \"out_link/a\")", "1"},
        {"rm(\"file_out\")", "0"},
        {"read_file(\"file_out\")", "\"outside\\n\""},
        {"file_size(\"out_link/target.txt\")", "8"},
        {"cp(\"file_out\", \"real/copy\")", "1"},
        {"read_file(\"in_link/copy\")", "\"outside\\n\""},
    };
    EXPECT_EXPRS(cases);
    EXPECT_FALSE(outside_has("a") || outside_has("d") || outside_has("none") || outside_has("no"));
    EXPECT_EQ(outside.read("target.txt"), "outside\n");
    EXPECT_EQ(expr("catch(write_file(\"real/none/a\", \"x\"))"),
              "\"*Wrong permissions for opening file /real/none/a for append.\\n\\\"No such file or directory\\\"\\n\"")
        << "a missing folder inside is no refusal";
}

// link() with the test object as master: a master without valid_link
// refuses like one that answers 0, and the result is 1 (a failed link).
TEST_F(FileEfunTest, LinkNeedsTheMastersValidLink) {
    files.write("a", "A");
    const struct {
        const char *master_code;
        const char *result;
        bool linked;
    } cases[] = {
        {"", "1", false},
        {"int valid_link(string from, string to) { return 0; }", "1", false},
        {"int valid_link(string from, string to) { return from == \"a\" && to == \"b\"; }", "0", true},
    };
    for (const auto &c : cases) {
        program_t *prog = compile(std::string(c.master_code) + "\nmixed f() { return link(\"a\", \"b\"); }");
        ASSERT_NE(prog, nullptr);
        test_object_t ob(prog, "master");
        master_ob = ob.ob;
        svalue_t r;
        EXPECT_EQ(run_function(ob.ob, slot_of(prog, "f"), {}, &r), "") << c.master_code;
        master_ob = nullptr;
        EXPECT_EQ(repr(&r), c.result) << c.master_code;
        free_svalue(&r, "test");
        struct stat st;
        EXPECT_EQ(stat("b", &st) == 0, c.linked) << c.master_code;
        unlink("b");
    }
}

}  // namespace
