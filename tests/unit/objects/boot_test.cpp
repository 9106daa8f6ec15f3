// Start-up with a real mudlib, run as a process: the master's uid applies,
// -f flags, preloading, valid_object, seteuid without valid_seteuid, and
// destructing the master when no new copy can be compiled.
#include <gtest/gtest.h>

#include <string>

#include "../driver_process.h"

namespace {

const char *const simul_efun_source = "// no simulated efuns\n";

// A master with the uid applies and what `extra` adds.
std::string master_with(const std::string &extra) {
    // valid_compile() allows every file, so a test's own LPC files load without further set-up.
    // `extra` comes after these four functions and must not define them again; a test that needs
    // one of them absent or different writes its whole master itself.
    return "string get_root_uid() { return \"Root\"; }\n"
           "string get_bb_uid() { return \"Backbone\"; }\n"
           "string creator_file(string f) { return \"Creator\"; }\n"
           "int valid_compile(string f) { return 1; }\n" +
           extra;
}

// A scratch directory with the files the driver is started on. The constructor writes them all, so
// a test adds or overwrites files through `dir` after construction and before run(). One mudlib
// can be run several times, each time as a new process.
struct mudlib_t {
    scratch_dir_t dir;
    explicit mudlib_t(const std::string &master) {
        dir.write("test.cfg", minimal_config());
        dir.mkdir("lib/log");
        dir.write("lib/secure/simul_efun.c", simul_efun_source);
        dir.write("lib/secure/master.c", master);
    }
    driver_run_t run(const std::vector<std::string> &flags) const {
        // The configuration file is the first argument and the flags follow in the order given,
        // which the tests of flag order depend on.
        std::vector<std::string> args{"test.cfg"};
        args.insert(args.end(), flags.begin(), flags.end());
        return run_driver(args, dir.path);
    }
    std::string log() const { return dir.read("lib/log/debug.log"); }
};

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(Boot, MasterWithoutGetRootUidStopsStartUp) {
    mudlib_t lib("string get_bb_uid() { return \"Backbone\"; }\n");
    driver_run_t r = lib.run({});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(contains(lib.log(), "No function get_root_uid() in master object; possibly the mudlib doesn't want "
                                    "PACKAGE_UIDS to be defined.\n"))
        << lib.log();
}

TEST(Boot, FlagsReachTheMaster) {
    mudlib_t lib(master_with("void flag(string s) {\n"
                             "    if (s == \"x\") shutdown();\n"
                             "    if (s == \"bad\") error(\"no such flag\");\n"
                             "    if (s == \"later\") shutdown(7);\n"
                             "}\n"));
    EXPECT_EQ(lib.run({"-fx"}).status, 0) << "shutdown() inside flag ends the process at once";
    // The first flag already ends the process with 7. Handled the other way round, "x" would have
    // ended it with 0.
    EXPECT_EQ(lib.run({"-flater", "-fx"}).status, 7) << "flags are handled in command-line order";
    driver_run_t r = lib.run({"-fbad"});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(contains(lib.log(), "Error while calling master::flag(\"bad\"), aborting ...\n")) << lib.log();
}

TEST(Boot, EpilogPreloadsStringsOnlyAndErrorsSkipOneFile) {
    // The 5 between the two file names is the element to be skipped. preload() takes a mixed
    // argument and logs before it does anything else, so a 5 that did arrive would show up as
    // "preload 5".
    mudlib_t lib(master_with("mixed *epilog(int e) { return ({ \"a\", 5, \"b\" }); }\n"
                             "void preload(mixed f) {\n"
                             "    debug_message(\"preload \" + f);\n"
                             "    if (f == \"a\") error(\"a fails\");\n"
                             "    if (f == \"b\") shutdown(0);\n"
                             "}\n"));
    driver_run_t r = lib.run({});
    // Status 0 comes from shutdown(0) in the call for "b", so the error raised for "a" did not end
    // the preloading.
    EXPECT_EQ(r.status, 0);
    std::string log = lib.log();
    size_t a = log.find("preload a\n"), b = log.find("preload b\n");
    // Both positions must be found before they are compared, because npos is the largest size_t
    // and would distort the order check.
    ASSERT_NE(a, std::string::npos) << log;
    ASSERT_NE(b, std::string::npos) << log;
    EXPECT_LT(a, b);
    EXPECT_TRUE(contains(log, "\nLoading preloaded files ...\n"));
    EXPECT_FALSE(contains(log, "preload 5")) << "elements that are not strings are skipped";
}

TEST(Boot, ValidObjectRefusalLeavesNoObject) {
    // Only /refused is turned down; other objects that reach valid_object() are accepted. The
    // catch keeps the error inside flag(), so the next line can still ask whether an object was
    // left under that name.
    mudlib_t lib(master_with("int valid_object(object ob) { return file_name(ob) != \"/refused\"; }\n"
                             "void flag(string s) {\n"
                             "    debug_message(\"caught \" + catch(load_object(\"/refused\")));\n"
                             "    debug_message(\"left \" + (find_object(\"/refused\") ? \"object\" : \"none\"));\n"
                             "    shutdown(0);\n"
                             "}\n"));
    // The file is valid LPC, so the load can fail only through valid_object() and not through a
    // compile error.
    lib.dir.write("lib/refused.c", "int x;\n");
    driver_run_t r = lib.run({"-fx"});
    EXPECT_EQ(r.status, 0);
    std::string log = lib.log();
    EXPECT_TRUE(contains(log, "caught *master object: valid_object() denied permission to load '/refused'.\n")) << log;
    EXPECT_TRUE(contains(log, "left none\n")) << log;
}

TEST(Boot, SeteuidWithoutValidSeteuidIsRefused) {
    // This master has no valid_seteuid(). The call has to return 0 and leave the euid at Root, the
    // name given by get_root_uid(), so both values are logged in one line.
    mudlib_t lib(master_with("void flag(string s) {\n"
                             "    debug_message(\"seteuid \" + seteuid(\"Other\") + \" euid \" + geteuid(this_object()));\n"
                             "    shutdown(0);\n"
                             "}\n"));
    driver_run_t r = lib.run({"-fx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(lib.log(), "seteuid 0 euid Root\n")) << lib.log();
}

// The master refuses to compile its own file once asked to; destructing it
// then fails and it stays the master under its name.
TEST(Boot, DestructingTheMasterKeepsItWhenNoNewCopyCompiles) {
    // `broken` starts at 0, so the master itself compiles at start-up. flag() sets it to 1 before
    // the destruct, and from then on valid_compile() refuses every file, including the new copy of
    // the master.
    mudlib_t lib("string get_root_uid() { return \"Root\"; }\n"
                 "string get_bb_uid() { return \"Backbone\"; }\n"
                 "string creator_file(string f) { return \"Creator\"; }\n"
                 "int broken;\n"
                 "int valid_compile(string f) { return !broken; }\n"
                 "void flag(string s) {\n"
                 "    broken = 1;\n"
                 "    debug_message(\"caught \" + catch(destruct(this_object())));\n"
                 "    debug_message(\"master \" + (master() == this_object() ? \"kept\" : \"replaced\") + \" \" +\n"
                 "                  file_name(master()));\n"
                 "    shutdown(0);\n"
                 "}\n");
    driver_run_t r = lib.run({"-fx"});
    EXPECT_EQ(r.status, 0);
    std::string log = lib.log();
    EXPECT_TRUE(contains(log, "caught *Destruct on vital object failed: new copy failed to reload.")) << log;
    EXPECT_TRUE(contains(log, "master kept /secure/master\n")) << log;
}

// Writes lib/<prefix>0.c .. lib/<prefix><n-1>.c, each inheriting the next.
void write_chain(const mudlib_t &lib, const std::string &prefix, int n) {
    for (int i = 0; i < n; i++) {
        // The last file inherits nothing and ends the chain. With n = 3, file 0 inherits 1, file 1
        // inherits 2, and file 2 holds only a variable, so loading file 0 pulls in all three.
        std::string text = i + 1 < n ? "inherit \"/" + prefix + std::to_string(i + 1) + "\";\n" : "int last;\n";
        lib.dir.write("lib/" + prefix + std::to_string(i) + ".c", text);
    }
}

// Loads count as nesting only while they run: two chains of 20 inherits and
// 40 virtual objects load one after another, a chain of 35 is refused at
// the configured depth of 30.
TEST(Boot, LoadNestingIsBoundedAndAlwaysUnwound) {
    // The /virtual files are not written, so those loads go through compile_object(), which clones
    // /v. Both chains together make 40 files and the virtual objects another 40, each more than
    // 30, so a nesting count that was not taken back after a load would stop the test before
    // "loaded".
    mudlib_t lib(master_with("object compile_object(string f) { return clone_object(\"/v\"); }\n"
                             "void flag(string s) {\n"
                             "    load_object(\"/a0\");\n"
                             "    load_object(\"/b0\");\n"
                             "    for (int i = 0; i < 40; i++) load_object(\"/virtual\" + i);\n"
                             "    debug_message(\"loaded\");\n"
                             "    debug_message(\"deep \" + catch(load_object(\"/c0\")));\n"
                             "    debug_message(\"after \" + file_name(load_object(\"/b5\")));\n"
                             "    shutdown(0);\n"
                             "}\n"));
    lib.dir.write("lib/v.c", "int x;\n");
    write_chain(lib, "a", 20);
    write_chain(lib, "b", 20);
    write_chain(lib, "c", 35);
    driver_run_t r = lib.run({"-fx"});
    EXPECT_EQ(r.status, 0);
    std::string log = lib.log();
    EXPECT_TRUE(contains(log, "loaded\n")) << log;
    // c0 to c29 are the 30 nested loads allowed, so c30 is the first one refused, although the
    // chain goes on to c34.
    EXPECT_TRUE(contains(log, "deep *Inherit chain too deep: > 30 when trying to load 'c30'.\n")) << log;
    EXPECT_TRUE(contains(log, "after /b5\n")) << log;
}

}  // namespace

namespace {

TEST(Boot, SecondFlagPass) {
    // epilog() delays the shutdown with call_out(), so start-up can finish and log the port it
    // accepts connections on before stop() ends the process with status 0.
    mudlib_t lib(master_with("void epilog(int e) {\n"
                             "    debug_message(\"epilog \" + e + \" port \" + __PORT__ + \"\\n\");\n"
                             "    call_out(\"stop\", 0);\n"
                             "}\n"
                             "void stop() { shutdown(0); }\n"));
    // Replaces the configuration written by the constructor, adding a port that differs from the
    // one given with -p below.
    lib.dir.write("test.cfg", minimal_config() + "port number : 3000\n");
    driver_run_t r = lib.run({"-q"});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(contains(lib.log(), "Unknown flag: -q\n")) << lib.log();

    // The two -e flags are separated by -d to show that they add up to epilog(2). -p4321 changes
    // the port listened on but not __PORT__, which stays 3000. -d only logs a message, and
    // start-up goes on.
    r = lib.run({"-e", "-d", "-e", "-p4321", "-y"});
    EXPECT_EQ(r.status, 0);
    std::string log = lib.log();
    EXPECT_TRUE(contains(log, "Driver must be compiled with DEBUG on to use -d.\n")) << log;
    EXPECT_TRUE(contains(log, "epilog 2 port 3000\n")) << "-e counts; __PORT__ is the configured port";
    EXPECT_TRUE(contains(log, "Initializations complete.\n\nAccepting connections on port 4321.\n")) << log;
}

}  // namespace
