// The "default pragmas" configuration line, run as a process: the pragmas a
// file starts with decide whether an untyped function compiles, and
// __DEFAULT_PRAGMAS__ names the configured set.
#include <gtest/gtest.h>

#include <string>

#include "../driver_process.h"

namespace {

// The master reports __DEFAULT_PRAGMAS__ (as a number, through the bit
// macros it defines), the compile messages and the load of /untyped.
const char *const master_source =
    "#define PRAGMA_WARNINGS 2\n"
    "#define PRAGMA_STRICT_TYPES 1\n"
    "#define PRAGMA_SAVE_BINARY 8\n"
    "string get_root_uid() { return \"Root\"; }\n"
    "string get_bb_uid() { return \"Backbone\"; }\n"
    "string creator_file(string f) { return \"Creator\"; }\n"
    "int valid_compile(string f) { return 1; }\n"
    "void log_error(string file, string text) { debug_message(\"log_error \" + text); }\n"
    "void flag(string s) {\n"
    "    debug_message(\"pragmas \" + (__DEFAULT_PRAGMAS__));\n"
    "    debug_message(\"load \" + (catch(load_object(\"/untyped\")) || \"ok\"));\n"
    "    shutdown(0);\n"
    "}\n";

// Runs the driver with the minimal configuration plus `extra_line`; returns
// the debug log.
std::string run_with(const std::string &extra_line) {
    scratch_dir_t dir;
    dir.write("test.cfg", minimal_config() + extra_line);
    dir.mkdir("lib/log");
    dir.write("lib/secure/simul_efun.c", "// no simulated efuns\n");
    dir.write("lib/secure/master.c", master_source);
    dir.write("lib/untyped.c", "f() { return 1; }\n");
    driver_run_t r = run_driver({"test.cfg", "-fx"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.read("lib/log/debug.log");
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(DefaultPragmas, TheConfiguredSetIsWhatEveryFileStartsWith) {
    std::string log = run_with("default pragmas : warnings\n");
    EXPECT_TRUE(contains(log, "pragmas 2\n")) << log;
    EXPECT_TRUE(contains(log, "load ok\n")) << log;
    EXPECT_FALSE(contains(log, "log_error")) << "the untyped function compiles silently\n" << log;

    log = run_with("");
    EXPECT_TRUE(contains(log, "pragmas 11\n")) << "strict_types, warnings and save_binary\n" << log;
    EXPECT_TRUE(contains(log, "log_error untyped.c line 1: \"#pragma strict_types\" requires type of function\n"))
        << log;
    EXPECT_TRUE(contains(log, "load *Error in loading object '/untyped'\n")) << log;
}

}  // namespace
