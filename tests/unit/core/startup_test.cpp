// Start-up as a process: flag errors, usage, the debug log and the banner,
// and the stop where the simul_efun and master are loaded.
#include <gtest/gtest.h>

#include <regex>

#include "../driver_process.h"

namespace {

// An empty mudlib has no simul_efun file to load.
const char *const load_failure = "The simul_efun file /secure/simul_efun was not loaded.\n";

// Every case ends before the mudlib is loaded, so they can share one directory. Without an
// argument that is not a flag the usage text appears, even when flags are given. With one, the
// "using config file" line comes first, also when the faulty flag stands before the file name.
TEST(Startup, FlagErrorsAndUsage) {
    scratch_dir_t dir;
    dir.write("test.cfg", minimal_config());
    dir.mkdir("lib/log");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "Orvex " ORVEX_VERSION " for Linux.\nYou must specify the configuration filename as an argument.\n"},
        {{"-Dfoo", "-t"}, "Orvex " ORVEX_VERSION " for Linux.\nYou must specify the configuration filename as an argument.\n"},
        {{"test.cfg", "-D"}, "using config file: test.cfg\nIllegal flag syntax: -D\n"},
        {{"-mnowhere", "test.cfg"}, "using config file: test.cfg\nBad mudlib directory: nowhere\n"},
    };
    for (const auto &c : cases) {
        driver_run_t r = run_driver(c.args, dir.path);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
    }

    // The configuration is complete but its directory lib was never created, so the message names
    // the directory from the file and not one from a flag.
    scratch_dir_t nolib;
    nolib.write("test.cfg", minimal_config());
    driver_run_t r = run_driver({"test.cfg"}, nolib.path);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "using config file: test.cfg\nBad mudlib directory: lib\n");
}

TEST(Startup, BannerThenLoadFailure) {
    scratch_dir_t dir;
    dir.write("test.cfg", minimal_config());
    dir.mkdir("lib/log");
    // Old content is put in the log so that the checks below can tell a log started afresh from
    // one that is appended to.
    dir.write("lib/log/debug.log", "left over from an earlier run\n");
    driver_run_t r = run_driver({"test.cfg", "-y", "-DONE", "-DTWO=2"}, dir.path);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Initializing internal tables....\n");

    std::string log = dir.read("lib/log/debug.log");
    // The version is left open as anything up to the closing bracket. The day of the month may be
    // padded with a blank, as in "Jan  5", which [ 0-9] allows for.
    std::regex banner(
        "-{76}\nTest Mud \\(Orvex [^)]+\\) starting up on Linux - "
        "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, banner)) << log;
    EXPECT_EQ(m.position(0), 0) << "the log starts empty with the banner";
    EXPECT_EQ(size_t(m.length(0)), log.size()) << "the banner is all the log holds";
    // The load failure goes to stderr only, since the log was just shown to hold nothing but the
    // banner.
    EXPECT_EQ(r.err, "using config file: test.cfg\n" + log + load_failure) << "the log is echoed to stderr";

    // A second run in the same directory must replace the first banner. An appended log would hold
    // two banners against the one on stderr, and the comparison would fail.
    driver_run_t again = run_driver({"test.cfg"}, dir.path);
    EXPECT_EQ(dir.read("lib/log/debug.log") + load_failure,
              again.err.substr(std::string("using config file: test.cfg\n").size()));
}

// There is no lib directory here, so start-up can only get as far as the log if -m overrides the
// configured mudlib. The log path is then taken inside other.
TEST(Startup, MudlibFlagChangesDirectory) {
    scratch_dir_t dir;
    dir.write("test.cfg", minimal_config());
    dir.mkdir("other/log");
    driver_run_t r = run_driver({"-mother", "test.cfg"}, dir.path);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(dir.read("other/log/debug.log").find("starting up on Linux"), std::string::npos);
    EXPECT_NE(r.err.find(load_failure), std::string::npos);
}

TEST(Startup, MissingLogDirectoryAborts) {
    scratch_dir_t dir;
    dir.write("test.cfg", minimal_config());
    dir.mkdir("lib");
    driver_run_t r = run_driver({"test.cfg"}, dir.path);
    // run_driver gives -1 for a process ended by a signal, which tells this abort from the
    // ordinary exits with 255.
    EXPECT_EQ(r.status, -1) << "the driver aborts at the first log message";
    EXPECT_NE(r.err.find("log/debug.log: No such file or directory"), std::string::npos) << r.err;
}

}  // namespace
