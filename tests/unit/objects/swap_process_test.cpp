// The swap file as a process: on a clock sped up by faketime the sweep
// swaps idle objects out, they answer the same afterwards (an error trace
// names the same line) and going out again writes nothing; a second driver
// with the same configuration leaves the first one's swap file alone; with
// "time to swap" 0 no swap file is made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include "../driver_process.h"

namespace {

// Writes a small mudlib into a scratch directory, runs the real driver on it and judges the run by
// its exit status, its debug log and the swap files on disk. The name after -f reaches flag() in
// the master, which loads that object; its create() starts the scenario, which ends in shutdown().
// Scenarios mark the lines to be compared with a leading "@", and results() keeps just those. The
// configuration text must be final before it is written, because a driver reads it from the file.
const std::string LOG = "lib/log/debug.log";

// valid_read has to agree, or the scenario objects could not look for files with get_dir and
// file_size.
const char *const MASTER = "string get_root_uid() { return \"Root\"; }\n"
                           "string get_bb_uid() { return \"Backbone\"; }\n"
                           "string creator_file(string f) { return \"Creator\"; }\n"
                           "int valid_compile(string f) { return 1; }\n"
                           "int valid_read(string f, mixed o, string fn) { return 1; }\n"
                           "void flag(string s) { load_object(\"/\" + s); }\n";

// The error of fails() is raised on line 4.
const char *const ROOM = "string name;\n"
                         "void set_name(string s) { name = s; }\n"
                         "int fails() {\n"
                         "    return 1 / (strlen(name) - strlen(name));\n"
                         "}\n"
                         "int route(string dir) {\n"
                         "    switch (dir) {\n"
                         "    case \"north\": return 1;\n"
                         "    case \"south\": return 2;\n"
                         "    default: return 0;\n"
                         "    }\n"
                         "}\n"
                         "string describe() { return name + \" \" + route(\"north\") + route(\"south\") + route(\"up\"); }\n";

// Source text put in front of a scenario's own code, so both functions belong to that object. The
// wildcard covers the rest of the file name, and -1 stands for no file, which keeps it apart from
// an empty one.
const char *const SWAP_SIZE = "int swap_size() {\n"
                              "    string *files = get_dir(\"/swapfile.*\");\n"
                              "    return sizeof(files) ? file_size(\"/\" + files[0]) : -1;\n"
                              "}\n"
                              "void note(string what, mixed v) { debug_message(\"@\" + what + \" \" + v + \"\\n\"); }\n";

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Each kept line gets its newline back, so the result can be compared with one literal that also
// fixes the order of the lines.
std::string results(const std::string &log) {
    std::istringstream in(log);
    std::string line, out;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == '@') out += line + "\n";
    return out;
}

// Replaces the first "key : value" line. A missing key fails the test and returns from this helper
// only, leaving the text as it was while the caller goes on.
void set_line(std::string &config, const std::string &key, const std::string &value) {
    size_t at = config.find(key + " : ");
    ASSERT_NE(at, std::string::npos) << key;
    size_t end = config.find('\n', at);
    // The range stops before the newline, so the next setting stays on its own line.
    config.replace(at, end - at, key + " : " + value);
}

void write_mudlib(const scratch_dir_t &dir, const std::string &config) {
    dir.write("test.cfg", config);
    dir.mkdir("lib/log");
    dir.write("lib/secure/simul_efun.c", "// none\n");
    dir.write("lib/secure/master.c", MASTER);
    // Separate files give each room a program of its own; clones and objects with a shared program
    // are not swapped.
    for (int i = 0; i < 3; i++) dir.write("lib/room" + std::to_string(i) + ".c", ROOM);
}

// Names of the swap files in the mudlib directory.
int swap_files(const std::string &lib) {
    // A directory that cannot be opened gives -1, so it is not mistaken for one without swap
    // files.
    int n = 0;
    DIR *d = opendir(lib.c_str());
    if (!d) return -1;
    while (dirent *e = readdir(d))
        if (std::string(e->d_name).rfind("swapfile.", 0) == 0) n++;
    closedir(d);
    return n;
}

// One real second is this many driver seconds; a heart-beat cycle spans
// 2 * FAST of them, and the sweeps come at the first cycles after 0, 900
// and 1800.
constexpr int FAST = 300;
// Without a readable library at this path the sped-up test is skipped.
const char *const FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// Loads the rooms, then looks at them after the sweep that swaps them out
// and again after the next one.
const char *const KEEPER = "object *rooms = ({});\n"
                           "int first_size, swapped_size;\n"
                           "void create() {\n"
                           "    for (int i = 0; i < 3; i++) {\n"
                           "        object r = load_object(\"/room\" + i);\n"
                           "        r->set_name(\"room\" + i);\n"
                           "        rooms += ({ r });\n"
                           "    }\n"
                           "    first_size = swap_size();\n"
                           "    note(\"line_numbers_out\", first_size > 0);\n"
                           "    call_out(\"check\", 1500);\n"
                           "}\n"
                           "void check() {\n"
                           "    swapped_size = swap_size();\n"
                           "    note(\"programs_out\", swapped_size > first_size);\n"
                           "    foreach (object r in rooms) note(\"room\", r->describe());\n"
                           "    call_out(\"fail\", 1);\n"
                           "    call_out(\"check_again\", 1200);\n"
                           "}\n"
                           "void fail() { rooms[1]->fails(); }\n"
                           "void check_again() {\n"
                           "    note(\"written_once\", swap_size() == swapped_size);\n"
                           "    foreach (object r in rooms) note(\"room\", r->describe());\n"
                           "    shutdown(0);\n"
                           "}\n";

// In driver seconds, check() runs at 1500, between the sweeps due after 900 and 1800. Its
// describe() calls bring the rooms back, and check_again() runs at 2700, once the later sweep has
// put them out again. At 300 to one that is about 9 real seconds.
TEST(SwapProcess, IdleObjectsGoOutAndComeBackUnchanged) {
    if (access(FAKETIME_LIB, R_OK) != 0) GTEST_SKIP() << "faketime is not installed";
    scratch_dir_t dir;
    write_mudlib(dir, minimal_config());
    dir.write("lib/keeper.c", std::string(SWAP_SIZE) + KEEPER);
    // The child inherits these variables, so they must be set before start_driver. The preload
    // affects programs started from now on, not the test process itself.
    setenv("LD_PRELOAD", FAKETIME_LIB, 1);
    // An offset of zero and a rate: "+0 x300" starts at the present time and runs 300 times as
    // fast.
    setenv("FAKETIME", ("+0 x" + std::to_string(FAST)).c_str(), 1);
    // The monotonic clock keeps its real speed, so only wall-clock time is sped up.
    setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
    // In a sanitizer build the ASan runtime stops at startup when another library is loaded ahead
    // of it, which the preload causes; this switches that check off.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    driver_proc_t proc = start_driver({"test.cfg", "-fkeeper"}, dir.path);
    // Cleared at once, so drivers started by later tests run at normal speed.
    unsetenv("LD_PRELOAD");
    unsetenv("FAKETIME");
    unsetenv("FAKETIME_DONT_FAKE_MONOTONIC");
    unsetenv("ASAN_OPTIONS");
    driver_run_t r = wait_driver(proc);
    std::string log = dir.read(LOG);
    ASSERT_EQ(r.status, 0) << log;
    // In "120" the digits are the routes north, south and up. Both groups of room lines must
    // agree, the first after the programs were read back once and the second after another trip
    // out.
    EXPECT_EQ(results(log), "@line_numbers_out 1\n"
                            "@programs_out 1\n"
                            "@room room0 120\n"
                            "@room room1 120\n"
                            "@room room2 120\n"
                            "@written_once 1\n"
                            "@room room0 120\n"
                            "@room room1 120\n"
                            "@room room2 120\n")
        << log;
    EXPECT_TRUE(has(log, "file: /room1.c:4\n")) << "the trace reads the line numbers back\n" << log;
    // The process has ended by now, so the driver itself must have removed the file.
    EXPECT_EQ(swap_files(dir.path + "/lib"), 0) << "removed at shutdown";
}

// Waits for the second driver, then raises an error whose trace needs the
// line numbers in the first driver's swap file.
const char *const FIRST = "void create() {\n"
                          "    load_object(\"/room0\")->set_name(\"x\");\n"
                          "    debug_message(\"@ready\\n\");\n"
                          "    call_out(\"poll\", 1);\n"
                          "}\n"
                          "void poll() {\n"
                          "    if (file_size(\"/second_done\") < 0) {\n"
                          "        call_out(\"poll\", 1);\n"
                          "        return;\n"
                          "    }\n"
                          "    call_out(\"finish\", 1);\n"
                          "    \"/room0\"->fails();\n"
                          "}\n"
                          "void finish() { shutdown(0); }\n";

TEST(SwapProcess, ASecondDriverLeavesTheFirstOnesSwapFileAlone) {
    scratch_dir_t dir;
    std::string config = minimal_config();
    write_mudlib(dir, config);
    // Changed after the first configuration was written, so only the second driver logs elsewhere.
    // The other settings stay equal, which makes both drivers arrive at the same swap file name.
    set_line(config, "debug log file", "second.log");
    dir.write("second.cfg", config);
    dir.write("lib/first.c", FIRST);
    dir.write("lib/second.c", "void create() { load_object(\"/room2\"); debug_message(\"@second\\n\"); shutdown(0); }\n");
    driver_proc_t first = start_driver({"test.cfg", "-ffirst"}, dir.path);
    // From here the first driver polls for second_done, which keeps its swap file in use while the
    // second one runs.
    ASSERT_TRUE(wait_until_idle_after(first, dir.path + "/" + LOG, "@ready\n", 20000));
    // No sweep is needed for this: loading a program already writes its line numbers out.
    ASSERT_EQ(swap_files(dir.path + "/lib"), 1);
    driver_run_t second = run_driver({"second.cfg", "-fsecond"}, dir.path);
    std::string second_log = dir.read("lib/log/second.log");
    EXPECT_EQ(second.status, 0) << second_log;
    EXPECT_TRUE(has(second_log, "is in use by another driver; nothing is swapped.\n")) << second_log;
    EXPECT_TRUE(has(second_log, "@second\n")) << second_log;
    EXPECT_EQ(swap_files(dir.path + "/lib"), 1) << "the second driver does not remove it";
    // An empty file is enough, since its size of 0 is no longer below zero and poll() goes on.
    dir.write("lib/second_done", "");
    driver_run_t r = wait_driver(first);
    std::string log = dir.read(LOG);
    EXPECT_EQ(r.status, 0) << log;
    // poll() schedules finish() before it calls fails(), because the error ends that evaluation
    // and a later call_out would not be reached.
    EXPECT_TRUE(has(log, "file: /room0.c:4\n")) << log;
    EXPECT_FALSE(has(log, "Couldn't read the swap file")) << log;
    EXPECT_EQ(swap_files(dir.path + "/lib"), 0);
}

TEST(SwapProcess, NoSwapFileWhenTheTimeToSwapIsZero) {
    scratch_dir_t dir;
    std::string config = minimal_config();
    // Here the change comes before write_mudlib, since the only driver of this test must see it.
    set_line(config, "time to swap", "0");
    write_mudlib(dir, config);
    // The prefix supplies note(). Loading a room would normally create the swap file, so the count
    // is taken right after that.
    dir.write("lib/counter.c", std::string(SWAP_SIZE) +
                                   "void create() {\n"
                                   "    load_object(\"/room0\");\n"
                                   "    note(\"swap_files\", sizeof(get_dir(\"/swapfile.*\")));\n"
                                   "    shutdown(0);\n"
                                   "}\n");
    driver_run_t r = run_driver({"test.cfg", "-fcounter"}, dir.path);
    std::string log = dir.read(LOG);
    EXPECT_EQ(r.status, 0) << log;
    EXPECT_EQ(results(log), "@swap_files 0\n") << log;
}

}  // namespace
