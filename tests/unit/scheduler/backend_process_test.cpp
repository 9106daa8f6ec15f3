// The backend as a process: a heart beat that fails in the very first cycle
// is reported and switched off while the driver goes on; with -t neither
// heart beats nor call-outs run; and, on a clock sped up by faketime, the
// 900-second sweep with its resets and clean-ups and the long call-outs.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "../driver_process.h"

namespace {

const char *const MASTER = "string get_root_uid() { return \"Root\"; }\n"
                           "string get_bb_uid() { return \"Backbone\"; }\n"
                           "string creator_file(string f) { return \"Creator\"; }\n"
                           "int valid_compile(string f) { return 1; }\n"
                           "void flag(string s) { load_object(\"/\" + s); }\n";

// Beats every cycle but fails in its first heart beat; a call-out after
// one second shows it ran, another after 5 seconds reports and ends the
// driver.
const char *const TICKER = "int beats;\n"
                           "void create() {\n"
                           "    set_heart_beat(1);\n"
                           "    call_out(\"finish\", 5);\n"
                           "    call_out(\"early\", 1);\n"
                           "}\n"
                           "void early() { debug_message(\"early call-out\\n\"); }\n"
                           "void heart_beat() {\n"
                           "    beats++;\n"
                           "    debug_message(\"beat \" + beats + \"\\n\");\n"
                           "    error(\"ticker broke\\n\");\n"
                           "}\n"
                           "void finish() {\n"
                           "    debug_message(\"finish: heart beat \" + query_heart_beat() + \", beats \" + beats + \"\\n\");\n"
                           "    shutdown(0);\n"
                           "}\n";

const std::string LOG = "lib/log/debug.log";

void write_mudlib(const scratch_dir_t &dir, const std::string &config) {
    dir.write("test.cfg", config);
    dir.mkdir("lib/log");
    dir.write("lib/secure/simul_efun.c", "// none\n");
    dir.write("lib/secure/master.c", MASTER);
}

bool has(const std::string &log, const std::string &text) { return log.find(text) != std::string::npos; }

TEST(BackendProcess, HeartBeatFailingInTheFirstCycleIsSwitchedOff) {
    scratch_dir_t dir;
    write_mudlib(dir, minimal_config());
    dir.write("lib/ticker.c", TICKER);
    driver_run_t r = run_driver({"test.cfg", "-fticker"}, dir.path);
    std::string log = dir.read(LOG);
    EXPECT_EQ(r.status, 0) << log;
    EXPECT_TRUE(has(log, "beat 1\n")) << log;
    EXPECT_FALSE(has(log, "beat 2\n")) << log;
    EXPECT_TRUE(has(log, "Heart beat in ticker turned off.\n")) << log;
    EXPECT_TRUE(has(log, "early call-out\n")) << log;
    EXPECT_TRUE(has(log, "finish: heart beat 0, beats 1\n")) << log;
}

TEST(BackendProcess, WithTFlagNoHeartBeatOrCallOutRuns) {
    scratch_dir_t dir;
    write_mudlib(dir, minimal_config());
    dir.write("lib/ticker.c", TICKER);
    driver_proc_t proc = start_driver({"test.cfg", "-t", "-fticker"}, dir.path);
    ASSERT_TRUE(wait_until_idle_after(proc, dir.path + "/" + LOG, "No external ports specified.\n", 20000));
    // Long enough for the first cycle and the one-second call-out.
    sleep(4);
    kill(proc.pid, SIGHUP);
    driver_run_t r = wait_driver(proc);
    std::string log = dir.read(LOG);
    EXPECT_EQ(r.status, 0) << "SIGHUP shuts down in order\n" << log;
    EXPECT_FALSE(has(log, "beat")) << log;
    EXPECT_FALSE(has(log, "call-out")) << log;
}

// Faked clock speed: one real second is this many driver seconds, so a
// heart-beat cycle spans 2 * FAST seconds of driver time.
constexpr int FAST = 100;
constexpr int CYCLE = 2 * FAST;
const char *const FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// Schedules the long call-outs and owns the objects of the sweep test. Log
// lines are "<event> <value>" with seconds counted from the keeper's load.
const char *const KEEPER =
    "int t0, again_made;\n"
    "object cleaner;\n"
    "void note(string what, int value) { debug_message(\"@\" + what + \" \" + value + \"\\n\"); }\n"
    "int since_start() { return time() - t0; }\n"
    "void create() {\n"
    "    t0 = time();\n"
    "    \"/resetter\"->ping(this_object());\n"
    "    load_object(\"/cleaner\");\n"
    "    cleaner = clone_object(\"/cleaner\");\n"
    "    call_out(\"long\", 1000);\n"
    "    note(\"long_made\", find_call_out(\"long\"));\n"
    "    call_out(\"finish\", 2100);\n"
    "}\n"
    "void long() {\n"
    "    note(\"long_ran\", since_start());\n"
    "    again_made = time();\n"
    "    call_out(\"again\", 512);\n"
    "}\n"
    "void again() { note(\"again_ran\", time() - again_made); }\n"
    "void finish() { note(\"finish\", since_start()); shutdown(0); }\n";

const char *const RESETTER = "object keeper;\n"
                             "void ping(object k) { keeper = k; }\n"
                             "void reset() { keeper->note(\"reset\", keeper->since_start()); }\n";

// The blueprint gives up on clean_up (returns 0), the clone asks again.
// Nothing calls them after create, so they are never reset and have been
// idle since they were made.
const char *const CLEANER = "int clean_up(int inherited) {\n"
                            "    object keeper = find_object(\"/keeper\");\n"
                            "    string who = clonep(this_object()) ? \"clone\" : \"blueprint\";\n"
                            "    keeper->note(\"clean_up_\" + who + \"_arg\", inherited);\n"
                            "    keeper->note(\"clean_up_\" + who, keeper->since_start());\n"
                            "    return clonep(this_object());\n"
                            "}\n";

// The "@event value" lines of the log, each event with all its values.
std::multimap<std::string, int> events(const std::string &log) {
    std::multimap<std::string, int> e;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '@') continue;
        size_t space = line.find(' ');
        e.emplace(line.substr(1, space - 1), atoi(line.c_str() + space + 1));
    }
    return e;
}

std::vector<int> values(const std::multimap<std::string, int> &e, const std::string &key) {
    std::vector<int> v;
    for (auto [it, end] = e.equal_range(key); it != end; ++it) v.push_back(it->second);
    return v;
}

TEST(BackendProcess, SweepAndLongCallOutsOnAFastClock) {
    if (access(FAKETIME_LIB, R_OK) != 0) GTEST_SKIP() << "faketime is not installed";
    scratch_dir_t dir;
    std::string config = minimal_config();
    auto set_line = [&](const std::string &key, const std::string &value) {
        size_t at = config.find(key + " : ");
        size_t end = config.find('\n', at);
        config.replace(at, end - at, key + " : " + value);
    };
    set_line("time to reset", "200");
    set_line("time to clean up", "300");
    write_mudlib(dir, config);
    dir.write("lib/keeper.c", KEEPER);
    dir.write("lib/resetter.c", RESETTER);
    dir.write("lib/cleaner.c", CLEANER);
    setenv("LD_PRELOAD", FAKETIME_LIB, 1);
    setenv("FAKETIME", ("+0 x" + std::to_string(FAST)).c_str(), 1);
    setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    driver_proc_t proc = start_driver({"test.cfg", "-fkeeper"}, dir.path);
    unsetenv("LD_PRELOAD");
    unsetenv("FAKETIME");
    unsetenv("FAKETIME_DONT_FAKE_MONOTONIC");
    unsetenv("ASAN_OPTIONS");
    driver_run_t r = wait_driver(proc);
    std::string log = dir.read(LOG);
    ASSERT_EQ(r.status, 0) << log;
    auto e = events(log);
    EXPECT_EQ(values(e, "long_made"), std::vector<int>{1000}) << log;
    // The first sweep comes with the first cycle, the next 900 seconds on,
    // at the first cycle after that.
    auto within = [&](const std::string &key, int from, int to) {
        std::vector<int> v = values(e, key);
        ASSERT_EQ(v.size(), 1u) << key << "\n" << log;
        EXPECT_GE(v[0], from) << key << "\n" << log;
        EXPECT_LT(v[0], to) << key << "\n" << log;
    };
    // The reset was due after 100 to 200 seconds; it waits for the sweep.
    within("reset", 900, 900 + 2 * CYCLE);
    within("long_ran", 1000, 1000 + 2 * CYCLE);
    within("again_ran", 512, 512 + 2 * CYCLE);
    within("clean_up_blueprint", 900, 900 + 2 * CYCLE);
    within("clean_up_blueprint_arg", 2, 3);
    EXPECT_EQ(values(e, "clean_up_clone_arg"), (std::vector<int>{0, 0})) << log;
    std::vector<int> clone_times = values(e, "clean_up_clone");
    ASSERT_EQ(clone_times.size(), 2u) << "the clone asked to be called again\n" << log;
    EXPECT_GE(clone_times[1] - clone_times[0], 900) << log;
    EXPECT_LT(clone_times[1] - clone_times[0], 900 + 2 * CYCLE) << log;
}

}  // namespace
