// Saved object files byte for byte (save order through inherits, static
// variables and static inherits left out, zeros with and without the flag),
// and a save whose writing fails, which must leave the old file as it was.
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../efuns/efun_run_fixture.h"
#include "persistence/object_file.h"

namespace {

// Size limit of the child process whose writes fail.
constexpr rlim_t FAILING_FILE_SIZE = 16;

// Variables that must be left out (quiet, hidden, st) get nonzero values in setup, so one saved by
// mistake would show in the text. Only a keeps its 0, which makes the zeros flag visible.
constexpr const char *SAVER_SOURCE =
    "inherit \"base\";\n"
    "static inherit \"hidden\";\n"
    "int a; string s; mixed m; static int st; object o; float f;\n"
    "void setup() { x = 3; quiet = 4; name = \"n\"; hidden = 5; s = \"x\\ny\\\"z\\r\";\n"
    "    m = ([ 1: ({ 2, \"t\" }) ]); st = 6; o = this_object(); f = 0.5; }\n";

// Binary mode keeps carriage returns as they are, since they are part of the expected text. A file
// that can't be opened gives an empty string.
std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file_text(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

struct SaveFileTest : EfunTest {
    // The saver program with one reference for the object made of it.
    program_t *saver() {
        // The parents are loaded before the saver, whose inherit lines name them. EXPECT is used
        // because ASSERT can't stand in a function that returns a value; the caller stops on null.
        EXPECT_NE(load("int x; static int quiet; string name;\n", "base.c"), nullptr) << joined_messages();
        EXPECT_NE(load("int hidden;\n", "hidden.c"), nullptr) << joined_messages();
        program_t *prog = load(SAVER_SOURCE, "saver.c");
        EXPECT_NE(prog, nullptr) << joined_messages();
        return prog ? reference_prog(prog, "test object") : nullptr;
    }
    void set_up_values(test_object_t &ob) {
        svalue_t r;
        EXPECT_EQ(run_function(ob.ob, slot_of(ob.ob->prog, "setup"), {}, &r), "");
        free_svalue(&r, "test");
    }
    std::string path(const char *name) { return std::string(dir) + "/" + name; }
};

TEST_F(SaveFileTest, WritesTheSavedVariablesInSaveOrder) {
    program_t *prog = saver();
    ASSERT_NE(prog, nullptr);
    test_object_t ob(prog, "saver");
    set_up_values(ob);
    const std::string body = "x 3\nname \"n\"\n";
    // In s the newline is written as a bare carriage return, while the quote and the real carriage
    // return each get a backslash in front.
    const std::string rest = "s \"x\ry\\\"z\\\r\"\nm ([1:({2,\"t\",}),])\no \nf 0.500000\n";
    ASSERT_EQ(save_object_file(ob.ob, path("plain.o").c_str(), 0), 1);
    EXPECT_EQ(file_text(path("plain.o")), "#/saver.c\n" + body + rest);
    ASSERT_EQ(save_object_file(ob.ob, path("zeros.o").c_str(), 1), 1);
    EXPECT_EQ(file_text(path("zeros.o")), "#/saver.c\n" + body + "a 0\n" + rest);
    EXPECT_NE(access(path("plain.o.tmp").c_str(), F_OK), 0) << "no temporary file is left";
}

TEST_F(SaveFileTest, AFailedWriteKeepsThePreviousFile) {
    program_t *prog = saver();
    ASSERT_NE(prog, nullptr);
    test_object_t ob(prog, "saver");
    set_up_values(ob);
    const std::string target = path("player.o"), old_text = "#/saver.c\na 1\n";
    write_file_text(target, old_text);
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit limit{FAILING_FILE_SIZE, FAILING_FILE_SIZE};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
        int result = save_object_file(ob.ob, target.c_str(), 0);
        bool temp_removed = access((target + SAVE_TEMP_SUFFIX).c_str(), F_OK) != 0;
        // A failed EXPECT in the child would not reach the parent, so the result travels as the
        // exit status. _exit skips the exit handlers inherited through the fork.
        _exit(result == 0 && temp_removed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save returns 0 and removes its temporary file";
    EXPECT_EQ(file_text(target), old_text);
}

}  // namespace
