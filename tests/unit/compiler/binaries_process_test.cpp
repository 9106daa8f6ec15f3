// Saved binaries across real restarts of the driver: the layout of the
// first fields, loading under -c with the inherited program first, the
// results of a string switch, a simulated efun and a 60-function program
// unchanged after loading, the reasons to compile again (a newer source or
// include, another -D, an edited master), the master refusing or a pragma
// switching saving off, binary_valid, a save that fails, damaged binaries
// (the master's too) ignored in favour of the source, and the LPC test
// suite run on its own binaries.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <fstream>
#include <set>
#include <unistd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "../driver_process.h"
#include "bytecode/bytecode.h"
#include "core/hash.h"

namespace {

// Each test builds a small mudlib in a scratch directory, starts the driver there as a separate
// process once or more, and then judges it by its debug log and by the files in lib/binaries.
// State passes between the runs through that directory alone, so the order of runs, edits and date
// changes within a test matters. The LPC programs print lines that begin with "@", which results()
// filters out for comparison between runs, while the -c trace tells whether a program was compiled
// or loaded from its binary. Dates are set by make_newer() instead of by waiting, and the last
// tests edit the binary bytes directly.
const std::string LOG = "lib/log/debug.log";

// The -f flags arrive in flag(), so -fmain loads /main. valid_save_binary refuses just /nosave.c,
// which the not-saved test relies on. AnEditedMasterIsCompiledAgain searches this text for the
// opening of flag() and replaces exactly those 21 characters, so a change to that line's spelling
// or spacing must be made there too.
const char *const MASTER = "string get_root_uid() { return \"Root\"; }\n"
                           "string get_bb_uid() { return \"Backbone\"; }\n"
                           "string creator_file(string f) { return \"Creator\"; }\n"
                           "int valid_compile(string f) { return 1; }\n"
                           "int valid_save_binary(string f) { return f != \"/nosave.c\"; }\n"
                           "void flag(string s) { load_object(\"/\" + s); }\n";

// main.c calls greet() without defining it, so "hi you" in its output shows that a call to a
// simulated efun still works when main.c comes from its binary.
const char *const SIMUL_EFUN = "string greet(string s) { return \"hi \" + s; }\n";

const char *const BASE = "int base_value() { return 42; }\n";

// Prints "@" lines that must read the same after a restart, then stops.
const char *const MAIN = "#include <defs.h>\n"
                         "inherit \"/base\";\n"
                         "string colour(string s) {\n"
                         "    switch (s) {\n"
                         "    case \"red\": return \"warm\";\n"
                         "    case \"blue\": return \"cold\";\n"
                         "    case 0: return \"none\";\n"
                         "    default: return \"other\";\n"
                         "    }\n"
                         "}\n"
                         "void create() {\n"
                         "    string out = \"\";\n"
                         "    object many;\n"
                         "    int bad = 0, sum = 0;\n"
                         "    foreach (string s in ({ \"red\", \"blue\", \"green\", \"re\" + \"d\" })) out += colour(s) + \",\";\n"
                         "    debug_message(\"@switch \" + out + colour(0) + \"\\n\");\n"
                         "    debug_message(\"@base \" + base_value() + \" \" + GREETING + \" \" + greet(\"you\") + \"\\n\");\n"
                         "    many = load_object(\"/many\");\n"
                         "    for (int i = 0; i < 60; i++) {\n"
                         "        int got = call_other(many, \"f\" + i);\n"
                         "        if (got != i * i + 1) bad++;\n"
                         "        sum += got;\n"
                         "    }\n"
                         "    debug_message(\"@many \" + bad + \" \" + sum + \"\\n\");\n"
                         "    load_object(\"/nosave\");\n"
                         "    load_object(\"/pragma\");\n"
                         "    shutdown(0);\n"
                         "}\n";

// Function number i returns i * i + 1, so f7 becomes "int f7() { return 50; }". The loop in MAIN
// repeats the formula and its bound of 60; change them together.
std::string many_functions() {
    std::string s;
    for (int i = 0; i < 60; i++) s += "int f" + std::to_string(i) + "() { return " + std::to_string(i * i + 1) + "; }\n";
    return s;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Reads the whole file unchanged in binary mode. A file that can't be opened gives an empty string
// and no error.
std::string lib_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The "@" lines of a log.
std::string results(const std::string &log) {
    // getline removes the line feed and the loop puts it back, so a last line without one gains
    // it. Trace lines are dropped here, which lets a run with -c be compared with a run without
    // it.
    std::istringstream in(log);
    std::string line, out;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == '@') out += line + "\n";
    return out;
}

// A fresh mudlib per test, with no binaries at the start. The first run() therefore compiles
// everything, and later runs find what the earlier ones saved.
struct binary_lib_t {
    scratch_dir_t dir;
    binary_lib_t() {
        dir.write("test.cfg", minimal_config());
        // The folders for the log and the binaries are made here, before the first run, since the
        // tests read both from these places.
        dir.mkdir("lib/log");
        dir.mkdir("lib/binaries");
        dir.write("lib/secure/master.c", MASTER);
        dir.write("lib/secure/simul_efun.c", SIMUL_EFUN);
        dir.write("lib/include/defs.h", "#define GREETING \"hello\"\n");
        dir.write("lib/base.c", BASE);
        dir.write("lib/main.c", MAIN);
        dir.write("lib/many.c", many_functions());
        // Two ways to stay unsaved: this file is refused by the master, the next one switches
        // saving off itself. Both are loaded by main.c, so a missing binary can't mean that the
        // file was never compiled.
        dir.write("lib/nosave.c", "int x;\n");
        dir.write("lib/pragma.c", "#pragma no_save_binary\nint y;\n");
    }
    // Runs the driver with the flags; returns its debug log.
    std::string run(std::vector<std::string> flags, int expected_status = 0) const {
        // The configuration file goes before all flags. The vector is taken by value, so the
        // insertion doesn't reach the caller's list.
        flags.insert(flags.begin(), "test.cfg");
        driver_run_t r = run_driver(flags, dir.path);
        std::string log = dir.read(LOG);
        // A wrong exit status is recorded as a failure but the log is still returned, so the
        // caller's own checks go on and add their detail.
        EXPECT_EQ(r.status, expected_status) << log;
        return log;
    }
    std::string path(const std::string &relative) const { return dir.path + "/" + relative; }
    bool exists(const std::string &relative) const {
        struct stat st;
        return stat(path(relative).c_str(), &st) == 0;
    }
    timespec mtime(const std::string &relative) const {
        // Zeroed first, so a file that doesn't exist gives the date 0 rather than an undefined
        // one.
        struct stat st{};
        stat(path(relative).c_str(), &st);
        return st.st_mtim;
    }
    // Makes file `relative` a microsecond newer than file `than`: dates are
    // compared to the nanosecond.
    void make_newer(const std::string &relative, const std::string &than) const {
        // The step may cross a second: 999999500 ns plus 1000 is 1000000500, which is carried to
        // one second more and 500 ns. utimensat rejects a nanosecond field of 1000000000 or more,
        // so the carry is needed.
        constexpr long STEP_NS = 1000, NS_PER_SECOND = 1000000000;
        timespec t = mtime(than);
        t.tv_nsec += STEP_NS;
        if (t.tv_nsec >= NS_PER_SECOND) {
            t.tv_sec++;
            t.tv_nsec -= NS_PER_SECOND;
        }
        timespec times[2] = {t, t};
        // ASSERT leaves only this method when it fails; the calling test carries on with the old
        // date and its later checks fail too.
        ASSERT_EQ(utimensat(AT_FDCWD, path(relative).c_str(), times, 0), 0);
    }
};

// No bounds check here: the caller must know that four bytes follow `at`. The cast to unsigned
// makes the value comparable with ids whose top bit may be set.
uint32_t word_at(const std::string &bytes, size_t at) {
    return uint32_t(load_int(reinterpret_cast<const unsigned char *>(bytes.data()) + at));
}
// Like word_at(), but needs two bytes from `at` on.
uint16_t short_at(const std::string &bytes, size_t at) {
    return load_short(reinterpret_cast<const unsigned char *>(bytes.data()) + at);
}

TEST(Binaries, TheFirstFieldsOfTheFile) {
    binary_lib_t lib;
    lib.run({"-fmain"});
    std::string b = lib.dir.read("lib/binaries/main.b");
    // The last fixed read below is the block size word at bytes 37 to 40, so the file must have at
    // least 41 bytes.
    ASSERT_GT(b.size(), 40u);
    EXPECT_EQ(b.substr(0, 4), "MUDB");
    struct stat driver{};
    ASSERT_EQ(stat(ORVEX_BINARY, &driver), 0);
    EXPECT_EQ(word_at(b, 4), uint32_t(driver.st_mtim.tv_sec)) << "the driver id";
    EXPECT_EQ(word_at(b, 8), uint32_t(lib.mtime("test.cfg").tv_sec)) << "the configuration id, without -D";
    // The NUL is added as a character because it counts in the stored length: 14 letters and the
    // NUL make 15.
    std::string includes = std::string("include/defs.h") + '\0';
    ASSERT_EQ(short_at(b, 12), includes.size());
    EXPECT_EQ(b.substr(14, includes.size()), includes);
    // With the 15 bytes of include names from offset 14, the name length is at 29, "main.c" at 31
    // to 36, the block size at 37, and the block itself starts at 41, which is name_at + 12.
    size_t name_at = 14 + includes.size();
    ASSERT_EQ(short_at(b, name_at), 6u);
    EXPECT_EQ(b.substr(name_at + 2, 6), "main.c");
    EXPECT_EQ(word_at(b, name_at + 8) + name_at + 12 <= b.size(), true) << "the block fits in the file";

    // Each -D and -m text is mixed into the configuration id.
    lib.run({"-DEXTRA=1", "-fmain"});
    b = lib.dir.read("lib/binaries/main.b");
    // Just the low 16 bits of the hash are used, and they are shifted into the upper half before
    // the XOR. The lower half of the id thus stays that of the file date. The run before has
    // replaced main.b, because the old one carried another id.
    uint32_t mixed = uint32_t(whashstr("EXTRA=1", 32)) & 0xFFFF;
    EXPECT_EQ(word_at(b, 8), uint32_t(lib.mtime("test.cfg").tv_sec) ^ (mixed << 16));
}

TEST(Binaries, ASecondRunLoadsTheBinariesInheritedFirstAndBehavesTheSame) {
    binary_lib_t lib;
    std::string first = lib.run({"-c", "-fmain"});
    EXPECT_TRUE(has(first, " compiling /main.c ... saving binary ...  done\n")) << first;
    std::string second = lib.run({"-c", "-fmain"});
    EXPECT_EQ(results(second), results(first));
    // The array gives red, blue, green and the joined "re" + "d", hence warm, cold, other and warm
    // again; the call with 0 adds none. For the 60 functions, the squares of 0 to 59 add up to
    // 70210, and 60 times 1 makes 70270, with 0 wrong results.
    EXPECT_EQ(results(first), "@switch warm,cold,other,warm,none\n"
                              "@base 42 hello hi you\n"
                              "@many 0 70270\n");
    for (const char *file : {"secure/master.c", "secure/simul_efun.c", "main.c", "base.c", "many.c"})
        EXPECT_FALSE(has(second, std::string(" compiling /") + file)) << file << "\n" << second;
    // The trace shows two attempts at main.c. The first stops because /base isn't loaded yet, then
    // base.c is loaded from its binary, and the second attempt succeeds. The two main.c messages
    // differ in their endings, so each search finds its own line.
    size_t missing = second.find(" loading binary main.c ... missing inherited prog.\n");
    size_t base = second.find(" loading binary base.c ... done.\n");
    size_t main = second.find(" loading binary main.c ... done.\n");
    ASSERT_NE(missing, std::string::npos) << second;
    ASSERT_NE(base, std::string::npos) << second;
    ASSERT_NE(main, std::string::npos) << second;
    EXPECT_LT(missing, base);
    EXPECT_LT(base, main);
}

TEST(Binaries, NotSavedWhenTheMasterSaysNoOrThePragmaIsOff) {
    binary_lib_t lib;
    lib.run({"-fmain"});
    // These two positive checks show that saving works at all in this run; without them the two
    // absences below would prove nothing.
    EXPECT_TRUE(lib.exists("lib/binaries/main.b"));
    EXPECT_TRUE(lib.exists("lib/binaries/secure/master.b"));
    EXPECT_FALSE(lib.exists("lib/binaries/nosave.b"));
    EXPECT_FALSE(lib.exists("lib/binaries/pragma.b"));
}

TEST(Binaries, ANewerSourceOrIncludeAndAnotherDefineCompileAgain) {
    binary_lib_t lib;
    std::string first = lib.run({"-fmain"});
    // One microsecond past main.b is enough to make it stale. The run that follows saves main.b
    // again with a later date, so the next step has to measure its date from the new file.
    lib.make_newer("lib/include/defs.h", "lib/binaries/main.b");
    std::string log = lib.run({"-c", "-fmain"});
    EXPECT_TRUE(has(log, " loading binary main.c ... out of date (include file newer).\n")) << log;
    EXPECT_TRUE(has(log, " compiling /main.c ...")) << log;
    EXPECT_EQ(results(log), results(first));

    // base.c is dated past main.b, which was written after base.b, so one change makes both
    // binaries stale, each with its own message.
    lib.make_newer("lib/base.c", "lib/binaries/main.b");
    log = lib.run({"-c", "-fmain"});
    EXPECT_TRUE(has(log, " loading binary main.c ... out of date (inherited source newer).\n")) << log;
    EXPECT_TRUE(has(log, " loading binary base.c ... out of date (source file newer).\n")) << log;
    EXPECT_EQ(results(log), results(first));

    // No file is touched here; the extra -D alone changes the configuration id. The second run
    // with the same flags then has to accept what the first one saved.
    log = lib.run({"-c", "-DOTHER", "-fmain"});
    EXPECT_TRUE(has(log, " loading binary main.c ... out of date. (config file changed)\n")) << log;
    EXPECT_TRUE(has(log, " compiling /main.c ...")) << log;
    EXPECT_EQ(results(log), results(first));
    log = lib.run({"-c", "-DOTHER", "-fmain"});
    EXPECT_FALSE(has(log, " compiling /main.c ...")) << "saved again with the new id\n" << log;
}

// The master and the simul_efun object load before there is a master to
// ask direct_run_binary: their binaries are compared with their sources.
TEST(Binaries, AnEditedMasterIsCompiledAgain) {
    binary_lib_t lib;
    lib.run({"-fmain"});
    std::string master = MASTER;
    // The 21 characters are "void flag(string s) {". The new text adds the debug_message after the
    // brace and leaves the rest of the body, so main is still loaded.
    master.replace(master.find("void flag(string s) {"), 21, "void flag(string s) { debug_message(\"@edited\\n\");");
    lib.dir.write("lib/secure/master.c", master);
    // Sets the source just 1000 ns past the binary, whatever date the write gave it, so the
    // comparison is tested at a fine step.
    lib.make_newer("lib/secure/master.c", "lib/binaries/secure/master.b");
    std::string log = lib.run({"-fmain"});
    EXPECT_TRUE(has(results(log), "@edited\n")) << log;
}

TEST(Binaries, BinaryValidComparesDatesAndStaysInsideTheMudlib) {
    binary_lib_t lib;
    lib.run({"-fmain"});
    lib.dir.write("lib/checker.c",
                  "void create() {\n"
                  "    foreach (string f in ({ \"/main.c\", \"main\", \"/many.c\", \"/../lib/main.c\", \"/nosave.c\",\n"
                  "                             \"//main.c\", \"/nothere.c\" }))\n"
                  "        debug_message(\"@valid \" + f + \" \" + binary_valid(f) + \"\\n\");\n"
                  "    shutdown(0);\n"
                  "}\n");
    // Done after the first run, so many.b exists but is older than its source. That is the 0 for
    // /many.c below, and the reason the log must name a newer source file.
    lib.make_newer("lib/many.c", "lib/binaries/many.b");
    std::string log = lib.run({"-c", "-fchecker"});
    // The accepted spellings all lead to main.c: with or without the slash and the ".c", or with a
    // doubled slash. The path with ".." names the same file on disk and still gives 0. nosave.c
    // has a source but no binary, and nothere.c has neither.
    EXPECT_EQ(results(log), "@valid /main.c 1\n"
                            "@valid main 1\n"
                            "@valid /many.c 0\n"
                            "@valid /../lib/main.c 0\n"
                            "@valid /nosave.c 0\n"
                            "@valid //main.c 1\n"
                            "@valid /nothere.c 0\n");
    EXPECT_TRUE(has(log, "out of date (source file newer).\n")) << log;
}

TEST(Binaries, ASaveThatFailsLeavesNoFileAndTheObjectLoads) {
    binary_lib_t lib;
    std::string source = "string s = ";
    // Seventy neighbouring literals of 1000 characters join into one string of 70000, more than
    // 65535, the largest 16-bit length. One literal per line keeps the source lines short.
    for (int i = 0; i < 70; i++) source += "\"" + std::string(1000, char('a' + i % 26)) + "\"\n";
    source += ";\nvoid create() { debug_message(\"@length \" + strlen(s) + \"\\n\"); shutdown(0); }\n";
    lib.dir.write("lib/big.c", source);
    std::string log = lib.run({"-fbig"});
    EXPECT_TRUE(has(log, "String to long for save_binary.\n")) << log;
    // The program itself has to work in full: the failed save must not cut the string or stop
    // create().
    EXPECT_EQ(results(log), "@length 70000\n");
    EXPECT_FALSE(lib.exists("lib/binaries/big.b"));
}

// The files the driver compiled, by the " compiling /<file> ..." trace; a
// file that was saved as well gets a trailing "+".
std::set<std::string> compiled(const std::string &log) {
    std::set<std::string> files;
    // " compiling /" has 12 characters, so the name starts at `at` + 12 and runs to the next "
    // ...". Whether it was saved is looked up only as far as the end of the same line, or the save
    // of a later file would count for this one.
    for (size_t at = log.find(" compiling /"); at != std::string::npos; at = log.find(" compiling /", at + 1)) {
        size_t end = log.find(" ...", at);
        size_t line_end = log.find('\n', at);
        std::string file = log.substr(at + 12, end - at - 12);
        bool saved = log.substr(at, line_end - at).find(" saving binary ") != std::string::npos;
        files.insert(saved ? file + "+" : file);
    }
    return files;
}

// The LPC test suite runs the same on its binaries as on its sources: every
// program the compiler makes passes the reader's checks.
TEST(Binaries, TheLpcTestSuitePassesOnItsBinaries) {
    scratch_dir_t dir;
    const std::string suite = std::string(ORVEX_SOURCE_DIR) + "/tests/lpc";
    // A view as the build makes it (links to the folders, its own log and
    // save folders), with a master that saves binaries and a folder for them.
    DIR *top = opendir(suite.c_str());
    ASSERT_NE(top, nullptr);
    while (dirent *e = readdir(top)) {
        std::string entry = e->d_name;
        // log, save and secure are left out because the view gets its own. Otherwise the runs
        // would write into the source tree, and the changed master would replace the one of the
        // suite.
        if (entry == "." || entry == ".." || entry == "log" || entry == "save" || entry == "secure") continue;
        ASSERT_EQ(symlink((suite + "/" + entry).c_str(), (dir.path + "/" + entry).c_str()), 0);
    }
    closedir(top);
    // The suite's master is copied with one function added at its end, which allows every program
    // to be saved.
    dir.write("secure/master.c", lib_file(suite + "/secure/master.c") + "int valid_save_binary(string f) { return 1; }\n");
    dir.write("secure/simul_efun.c", lib_file(suite + "/secure/simul_efun.c"));
    for (const char *own : {"log", "save", "binaries"}) dir.mkdir(own);
    // The tests that wait for the clock are left out.
    std::vector<std::string> flags{"lpc.cfg", "-c"};
    DIR *d = opendir((suite + "/t").c_str());
    ASSERT_NE(d, nullptr);
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        // The shortest name taken is one letter and ".c". Directory entries such as "." and ".."
        // fail the length test, and cutting two characters then leaves the name for -f.
        if (name.size() < 3 || name.substr(name.size() - 2) != ".c") continue;
        name.resize(name.size() - 2);
        if (name != "heart_beat" && name != "call_out" && name != "replace_program") flags.push_back("-f" + name);
    }
    closedir(d);
    // Both runs get the same flags and directory, so the binaries saved by the first are what the
    // second one finds. The log is read in between, before the second run.
    driver_run_t first = run_driver(flags, dir.path);
    std::string first_log = dir.read("log/debug.log");
    ASSERT_EQ(first.status, 0) << first_log;
    driver_run_t second = run_driver(flags, dir.path);
    std::string second_log = dir.read("log/debug.log");
    ASSERT_EQ(second.status, 0) << second_log;
    size_t passed = first_log.rfind(" passed, 0 failed\n");
    ASSERT_NE(passed, std::string::npos) << first_log;
    // Steps back from the summary to the start of its line, so that the count of passed tests is
    // compared too. If no line feed comes before it, npos + 1 wraps to 0, the start of the log.
    size_t line = first_log.rfind('\n', passed) + 1;
    EXPECT_NE(second_log.find(first_log.substr(line, passed - line) + " passed, 0 failed\n"), std::string::npos)
        << second_log;
    // Only what could not be saved (files that do not compile) is compiled again.
    std::set<std::string> unsaved;
    for (const std::string &f : compiled(first_log))
        if (f.back() != '+') unsaved.insert(f);
    // Guards the loop below, which would pass without checking anything if the trace changed its
    // wording and no names were found.
    EXPECT_GT(compiled(first_log).size(), 40u);
    // A name with "+" is not in `unsaved`, so a file that is compiled and saved again in the
    // second run fails here as well.
    for (const std::string &f : compiled(second_log)) EXPECT_TRUE(unsaved.count(f)) << f << "\n" << second_log;
}

// A binary changed on disk: a name and what it does to the bytes.
struct damage_t {
    const char *what;
    std::function<void(std::string &)> apply;
};

// Offset of the block size field of a binary.
size_t block_size_at(const std::string &b) {
    // For main.b the include names take 15 bytes, so the name length is at 29, and 29 + 2 + 6
    // gives 37.
    size_t name_at = 14 + short_at(b, 12);
    return name_at + 2 + short_at(b, name_at);
}

void put_word(std::string &b, size_t at, uint32_t v) {
    // Lowest byte first, so 0x7FFFFF00 is stored as 00 FF FF 7F.
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

TEST(Binaries, DamagedBinariesAreIgnoredAndTheSourceCompiled) {
    const damage_t damages[] = {
        {"truncated", [](std::string &b) { b.resize(b.size() / 2); }},
        {"wrong magic", [](std::string &b) { b[0] = 'X'; }},
        {"a wild block size", [](std::string &b) { put_word(b, block_size_at(b), 0x7FFFFF00u); }},
        {"a wild code size", [](std::string &b) {
             // Skips the four bytes of the block size to reach the start of the block, whose first
             // two bytes become 0xFFFF, or 65535.
             size_t at = block_size_at(b) + 4;
             b[at] = char(0xFF);
             b[at + 1] = char(0xFF);
         }},
        {"a wild include count", [](std::string &b) { b[12] = char(0xFF); }},
        {"one byte more", [](std::string &b) { b += '\0'; }},
    };
    binary_lib_t lib;
    std::string first = lib.run({"-fmain"});
    const std::string master = "lib/binaries/secure/master.b";
    std::string good_master = lib.dir.read(master);
    ASSERT_FALSE(good_master.empty());
    for (const damage_t &d : damages) {
        SCOPED_TRACE(d.what);
        for (const std::string &file : {std::string("lib/binaries/main.b"), master}) {
            // Read afresh in each round: the previous run has replaced the damaged file with a
            // good one, so the damages don't add up.
            std::string b = lib.dir.read(file);
            ASSERT_FALSE(b.empty()) << file;
            d.apply(b);
            lib.dir.write(file, b);
        }
        std::string log = lib.run({"-c", "-fmain"});
        EXPECT_TRUE(has(log, " compiling /main.c ...")) << log;
        // base.b was left intact and must still be used: one damaged binary doesn't cause the
        // others to be dropped.
        EXPECT_FALSE(has(log, " compiling /base.c ...")) << log;
        EXPECT_EQ(results(log), results(first));
        // The master was compiled (before -c takes effect) and saved again.
        EXPECT_EQ(lib.dir.read(master), good_master);
    }
}

}  // namespace
