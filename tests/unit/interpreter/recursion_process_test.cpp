// Endless LPC recursion through every path that re-enters the evaluator
// (calls by name, function pointers, catch, efun callbacks, create of a
// clone) stops at the control stack limit, long before the native stack
// runs out, and leaves nothing behind: the driver runs each as a preload,
// carries on, and exits cleanly under the leak checker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../driver_process.h"

namespace {

struct recursion_case_t {
    const char *name;
    const char *body;  // of `int run()`, which must recurse into itself
};

const recursion_case_t cases[] = {
    {"plain", "return run();"},
    {"call_other", "return call_other(this_object(), \"run\");"},
    {"arrow", "return this_object()->run();"},
    {"pointer", "return evaluate((: run :));"},
    {"functional", "return evaluate((: run() :));"},
    {"anonymous", "return evaluate(function() { return run(); });"},
    {"bound", "return evaluate(bind((: run() :), this_object()));"},
    {"efun_pointer", "return evaluate((: call_other, this_object(), \"run\" :));"},
    {"catch", "return catch(run());"},
    {"catch_block", "return catch { run(); };"},
    {"map", "return sizeof(map(({ 1 }), (: run() :)));"},
    {"filter", "return sizeof(filter(({ 1 }), (: run() :)));"},
    {"sort_array", "return sizeof(sort_array(({ 1, 2 }), (: run() :)));"},
    {"unique_array", "return sizeof(unique_array(({ 1 }), (: run() :)));"},
    {"clone_in_create", "return objectp(clone_object(\"/clone_in_create\"));"},
};

TEST(RecursionProcess, EveryReentryStopsAtTheFrameLimit) {
    scratch_dir_t dir;
    dir.write("test.cfg", minimal_config());
    dir.mkdir("lib/log");
    dir.write("lib/secure/simul_efun.c", "// no simulated efuns\n");
    std::string files = "({ ";
    for (const recursion_case_t &c : cases) {
        std::string source = std::string("int run() { ") + c.body + " }\n";
        if (std::string(c.name) == "clone_in_create") source += "void create() { if (clonep()) run(); }\n";
        dir.write(std::string("lib/") + c.name + ".c", source);
        files += std::string("\"") + c.name + "\", ";
    }
    files += "\"end\" })";
    dir.write("lib/secure/master.c",
              "string get_root_uid() { return \"Root\"; }\n"
              "string get_bb_uid() { return \"Backbone\"; }\n"
              "string creator_file(string f) { return \"Creator\"; }\n"
              "int valid_compile(string f) { return 1; }\n"
              "mixed *epilog(int e) { return " + files + "; }\n"
              "void preload(string f) {\n"
              "    if (f == \"end\") shutdown(0);\n"
              "    debug_message(\"case \" + f + \"\\n\");\n"
              "    load_object(f)->run();\n"
              "}\n");
    driver_run_t r = run_driver({"test.cfg"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    std::string log = dir.read("lib/log/debug.log");
    for (const recursion_case_t &c : cases) {
        size_t at = log.find(std::string("case ") + c.name + "\n");
        ASSERT_NE(at, std::string::npos) << c.name;
        size_t next = log.find("case ", at + 1);
        std::string part = log.substr(at, next == std::string::npos ? std::string::npos : next - at);
        bool stopped = part.find("*Too deep recursion.") != std::string::npos ||
                       part.find("*Can't catch too deep recursion error.") != std::string::npos;
        EXPECT_TRUE(stopped) << c.name << ":\n" << part;
    }
}

}  // namespace
