// Function pointers whose owner's program was replaced by replace_program:
// calling them is refused, since their slots and variable offsets belong to
// the old program. Runs the driver as a process because the replacement
// happens at the backend's next cycle; SIGUSR1 makes the master report
// through crash().
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "../driver_process.h"

namespace {

// The clone's two pointers are called twice: once right after replace(), while the old program is
// still in place, and once from crash(), when the replacement has happened. The third pointer is
// made by the master itself, whose program never changes, so it must keep working.
TEST(FunptrReplace, PointersIntoAReplacedProgramAreRefused) {
    scratch_dir_t dir;
    dir.write("test.cfg", minimal_config());
    dir.mkdir("lib/log");
    dir.write("lib/secure/simul_efun.c", "// none\n");
    // Inherited first, these three variables put x behind them in the replacer, while in base
    // alone x comes first. A variable offset taken from the old program therefore no longer fits
    // the new one.
    dir.write("lib/pad.c", "int a = 1, b = 2, c = 3;\n");
    dir.write("lib/base.c", "string x = \"x\";\n"
                            "function global_fp() { return (: x :); }\n"
                            "string which() { return \"base\"; }\n");
    dir.write("lib/replacer.c", "inherit \"/pad\";\n"
                                "inherit \"/base\";\n"
                                "string which() { return \"replacer\"; }\n"
                                "function local_fp() { return (: which :); }\n"
                                "void replace() { replace_program(\"/base\"); }\n");
    // catch() returns the error text, so crash() can join both refusals and the result of the
    // third pointer into one log line.
    dir.write("lib/secure/master.c", "string get_root_uid() { return \"Root\"; }\n"
                                     "string get_bb_uid() { return \"Backbone\"; }\n"
                                     "string creator_file(string f) { return \"Creator\"; }\n"
                                     "int valid_compile(string f) { return 1; }\n"
                                     "object ob;\n"
                                     "function *fps;\n"
                                     "void flag(string s) {\n"
                                     "    ob = clone_object(\"/replacer\");\n"
                                     "    fps = ({ ob->local_fp(), ob->global_fp(), (: $1 :) });\n"
                                     "    ob->replace();\n"
                                     "    debug_message(\"before: \" + evaluate(fps[0]) + evaluate(fps[1]));\n"
                                     "}\n"
                                     "void crash(string message, mixed giver, mixed current) {\n"
                                     "    debug_message(\"after: \" + catch(evaluate(fps[0])) +\n"
                                     "                  catch(evaluate(fps[1])) + evaluate(fps[2], \"ok\"));\n"
                                     "}\n");
    driver_proc_t proc = start_driver({"test.cfg", "-fx"}, dir.path);
    // Signalling before the driver is idle could run crash() while the replacement is still
    // pending, and the calls would then succeed.
    ASSERT_TRUE(wait_until_idle_after(proc, dir.path + "/lib/log/debug.log", "No external ports specified.\n", 20000));
    kill(proc.pid, SIGUSR1);
    driver_run_t r = wait_driver(proc);
    EXPECT_EQ(r.status, 255);
    std::string log = dir.read("lib/log/debug.log");
    // "replacer" comes from local_fp's pointer and "x" from global_fp's, written without a
    // separator.
    EXPECT_NE(log.find("before: replacerx\n"), std::string::npos) << log;
    const std::string refused = "*Owner of function pointer has been replaced.\n";
    EXPECT_NE(log.find("after: " + refused + refused + "ok\n"), std::string::npos) << log;
}

}  // namespace
