// replace_program as a process: the object keeps its own program until the
// backend's next cycle, then runs the inherited one with its variables moved
// to their new places. SIGUSR1 makes the master report through crash().
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "../driver_process.h"

namespace {

// Runs a real driver on a small mudlib and reads its debug log for the answers which() gives
// before and after the replacement. The -fx argument makes the master clone the replacer, set x,
// request the replacement and log the first answer, all in one evaluation. The signal sent later
// makes crash() ask the same object again, and the driver then exits.
TEST(ReplaceProgram, TakesEffectAtTheNextCycleWithVariablesMoved) {
    scratch_dir_t dir;
    dir.write("test.cfg", minimal_config());
    dir.mkdir("lib/log");
    dir.write("lib/secure/simul_efun.c", "// none\n");
    // Three variables ahead of those of base put x at index 3 in the replacer but at index 0 in
    // base alone, so the replacement really has to move it.
    dir.write("lib/pad.c", "int a = 1, b = 2, c = 3;\n");
    dir.write("lib/base.c", "string x;\n"
                            "void set_x(string s) { x = s; }\n"
                            "string which() { return \"base \" + x; }\n");
    dir.write("lib/replacer.c", "inherit \"/pad\";\n"
                                "inherit \"/base\";\n"
                                "int own = 9;\n"
                                "string which() { return \"replacer \" + a + b + c + x + own; }\n"
                                "void replace() { replace_program(\"/base\"); }\n");
    dir.write("lib/secure/master.c", "string get_root_uid() { return \"Root\"; }\n"
                                     "string get_bb_uid() { return \"Backbone\"; }\n"
                                     "string creator_file(string f) { return \"Creator\"; }\n"
                                     "int valid_compile(string f) { return 1; }\n"
                                     "object ob;\n"
                                     "void flag(string s) {\n"
                                     "    ob = clone_object(\"/replacer\");\n"
                                     "    ob->set_x(\"moved\");\n"
                                     "    ob->replace();\n"
                                     "    debug_message(\"before: \" + ob->which());\n"
                                     "}\n"
                                     "void crash(string message, mixed giver, mixed current) {\n"
                                     "    debug_message(message + \"; after: \" + ob->which());\n"
                                     "}\n");
    driver_proc_t proc = start_driver({"test.cfg", "-fx"}, dir.path);
    // The signal may be sent only once startup is over and the driver is idle, since crash() needs
    // an object whose replacement has already been carried out.
    ASSERT_TRUE(wait_until_idle_after(proc, dir.path + "/lib/log/debug.log", "No external ports specified.\n", 20000));
    kill(proc.pid, SIGUSR1);
    driver_run_t r = wait_driver(proc);
    // An exit status keeps only the low eight bits, so -1 arrives as 255.
    EXPECT_EQ(r.status, 255);
    std::string log = dir.read("lib/log/debug.log");
    // The digits are a, b and c, followed by x and own.
    EXPECT_NE(log.find("before: replacer 123moved9\n"), std::string::npos) << "not replaced during the evaluation";
    EXPECT_NE(log.find("Host machine shutting down; after: base moved\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Received SIGUSR1, calling exit(-1)\n"), std::string::npos) << log;
}

}  // namespace
