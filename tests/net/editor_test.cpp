// The line editor as a connected user sees it: the commands (a table of
// sessions, each a list of lines typed and the bytes that come back), input
// mode with numbers and autoindent, the status messages in GB2312,
// restricted mode, writes refused by a write function or by the master,
// settings kept through the master, help, re-indentation, and the callbacks
// and departures that take the user away in the middle of an edit.
#include <gtest/gtest.h>

#include <filesystem>
#include <iconv.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "net_harness.h"

namespace {

const std::string GA = "\xff\xf9";
// Answering a negotiation makes the driver send GA after every prompt,
// which tells where each reply ends.
const std::string WONT_TTYPE = "\xff\xfc\x18";
const std::string PROMPT = ":";
const std::string INPUT_PROMPT = "*\b";

// text (UTF-8) in GB2312, by the C library's converter.
std::string gb2312(const std::string &text) {
    iconv_t cd = iconv_open("GB2312", "UTF-8");
    if (cd == iconv_t(-1)) {
        ADD_FAILURE() << "no GB2312 converter";
        return text;
    }
    std::string in = text, out(text.size() * 2 + 8, '\0');
    char *src = in.data(), *dst = out.data();
    size_t src_left = in.size(), dst_left = out.size();
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == size_t(-1)) ADD_FAILURE() << "cannot convert " << text;
    iconv_close(cd);
    out.resize(out.size() - dst_left);
    return out;
}

// The status messages as the editor's user must see them.
std::string status_text(int status) {
    struct row_t {
        int status;
        const char *text;
    };
    static const row_t rows[] = {
        {-1, "退出编辑器。"},
        {-4, "当前文件已经改变。"},
        {-5, "`set' 命令失败。"},
        {-6, "字串替换失败。"},
        {-8, "不存在的命令。"},
        {-9, "错误的行范围。"},
        {-10, "行数错误。"},
        {-11, "命令语法错误"},
        {-12, "该命令无法使用范围。"},
        {-13, "该命令受限！"},
        {-14, "这个命令无法使用行数或者范围。"},
        {-15, "文件操作命令失败。"},
        {-16, "一个标记必须在 'a 到 'z的范围内。"},
        {-17, "查找或替换的目标错误！"},
        {-18, "查找或替换的替换（匹配）失败。"},
        {-19, "复制或移动的目标错误。"},
        {-20, "文件末尾。"},
        {-21, "搜索失败。"},
        {-2, "命令失败。"},
    };
    for (const row_t &r : rows)
        if (r.status == status) return gb2312(r.text) + "\r\n";
    ADD_FAILURE() << "no status " << status;
    return "";
}
// A status message followed by the command prompt.
std::string status(int n) { return status_text(n) + PROMPT; }

// What quitting shows when the session's exit function is /obj/editing's.
const std::string QUIT_TEXT = status_text(-1) + "exit, in_edit 0\r\n> ";

// A connected user whose replies end at the GA after the prompt.
struct ed_user_t : net_user_t {
    explicit ed_user_t(int port) : net_user_t(port) { send(WONT_TTYPE); }
    // Sends a line and returns the reply, prompt included, GA removed.
    std::string line(const std::string &text) {
        send(text + "\r\n");
        std::string got = read_until(GA);
        if (got.size() >= GA.size() && got.compare(got.size() - GA.size(), GA.size(), GA) == 0)
            got.resize(got.size() - GA.size());
        else
            got += "<no prompt>";
        return got;
    }
};

struct step_t {
    std::string sent;
    std::string reply;
};
struct session_t {
    const char *what;
    std::string file_text;
    std::vector<step_t> steps;
};

// How often file_gets looks.
constexpr int FILE_POLL_MS = 5;

const std::string FIVE = "alpha\nbeta\ngamma\ndelta\nepsilon\n";

// Lines "1" .. "n", one per line; with crlf the line ends a user sees.
std::string numbered(int from, int to, bool crlf) {
    std::string s;
    for (int i = from; i <= to; i++) s += std::to_string(i) + (crlf ? "\r\n" : "\n");
    return s;
}

struct Editor : ::testing::Test {
    net_driver_t driver;
    void SetUp() override {
        driver.dir.mkdir("lib/w");
        driver.dir.mkdir("lib/ro");
        driver.start();
    }
    void TearDown() override { EXPECT_EQ(driver.stop().status, 0) << driver.debug_log(); }

    void put(const std::string &path, const std::string &text) const { driver.dir.write("lib" + path, text); }
    std::string get(const std::string &path) const { return driver.dir.read("lib" + path); }
    bool exists(const std::string &path) const { return std::filesystem::exists(driver.dir.path + "/lib" + path); }
    // Waits until the file at path holds `text`; false at the deadline.
    bool file_gets(const std::string &path, const std::string &text) const {
        for (int waited = 0; waited < NET_DEADLINE_MS; waited += FILE_POLL_MS) {
            if (get(path) == text) return true;
            usleep(FILE_POLL_MS * 1000);
        }
        return get(path) == text;
    }

    // Starts editing path as a wizard; the reply is the read report.
    static std::string start(ed_user_t &u, const std::string &command, const std::string &path, bool wizard = true) {
        if (wizard) {
            EXPECT_EQ(u.line("wiz on"), "wizard 1\r\n> ");
        }
        return u.line(command + " " + path);
    }
    // Runs the sessions of a table, each on a new copy of its file.
    void run_sessions(const std::vector<session_t> &sessions) {
        ed_user_t u(driver.port);
        EXPECT_EQ(u.line("wiz on"), "wizard 1\r\n> ");
        int n = 0;
        for (const session_t &s : sessions) {
            std::string path = "/w/s" + std::to_string(++n) + ".txt";
            put(path, s.file_text);
            u.line("ed " + path);
            for (const step_t &step : s.steps) EXPECT_EQ(u.line(step.sent), step.reply) << s.what << ": " << step.sent;
            EXPECT_EQ(u.line("Q"), QUIT_TEXT) << s.what;
        }
    }
};

TEST_F(Editor, CommandsChangeTheTextAsEdDoes) {
    const std::string all = "1,$p";
    run_sessions({
        {"append after a line",
         FIVE,
         {{"2a", INPUT_PROMPT},
          {"new", INPUT_PROMPT},
          {"two", INPUT_PROMPT},
          {".", PROMPT},
          {"=", "7\r\n:"},
          {".=", "4\r\n:"},
          {all, "alpha\r\nbeta\r\nnew\r\ntwo\r\ngamma\r\ndelta\r\nepsilon\r\n:"}}},
        {"insert before a line, and at the top",
         FIVE,
         {{"2i", INPUT_PROMPT},
          {"mid", INPUT_PROMPT},
          {".", PROMPT},
          {"0a", INPUT_PROMPT},
          {"top", INPUT_PROMPT},
          {".", PROMPT},
          {"1,4p", "top\r\nalpha\r\nmid\r\nbeta\r\n:"}}},
        {"change a range",
         FIVE,
         {{"2,3c", INPUT_PROMPT},
          {"B", INPUT_PROMPT},
          {".", PROMPT},
          {"p", "B\r\n:"},
          {",p", "alpha\r\nB\r\ndelta\r\nepsilon\r\n:"}}},
        {"delete a range, then the last line",
         FIVE,
         {{"2,4d", PROMPT},
          {"p", "epsilon\r\n:"},
          {"$d", PROMPT},
          {"p", "alpha\r\n:"},
          {"d", PROMPT},
          {"p", status(-9)},
          {"=", "0\r\n:"}}},
        {"move lines",
         FIVE,
         {{"1,2m$", PROMPT},
          {".=", "5\r\n:"},
          {all, "gamma\r\ndelta\r\nepsilon\r\nalpha\r\nbeta\r\n:"},
          {"4m0", PROMPT},
          {"1p", "alpha\r\n:"},
          {"1,3m2", status(-19)},
          {"1m", status(-19)},
          {"2,3m1", PROMPT},
          {all, "alpha\r\ngamma\r\ndelta\r\nepsilon\r\nbeta\r\n:"}}},
        {"copy lines",
         FIVE,
         {{"1,2t3", PROMPT},
          {".=", "5\r\n:"},
          {all, "alpha\r\nbeta\r\ngamma\r\nalpha\r\nbeta\r\ndelta\r\nepsilon\r\n:"},
          {"1t0", PROMPT},
          {"1,2p", "alpha\r\nalpha\r\n:"}}},
        {"join lines",
         FIVE,
         {{"2,3j", PROMPT},
          {"p", "betagamma\r\n:"},
          {"j", PROMPT},
          {"p", "betagammadelta\r\n:"},
          {"$=", "3\r\n:"},
          {"$j", PROMPT},
          {"3", "epsilon\r\n:"},
          {"j", status(-10)}}},
        {"substitute the first match, every match, groups and the whole match",
         FIVE,
         {{"1,$s/a/A/", PROMPT},
          {"p", "deltA\r\n:"},
          {"1s/a/o/gp", "Alpho\r\n:"},
          {"3s/A(m+)/[\\1]/p", "g[mm]a\r\n:"},
          {"2s/e/<&&>/p", "b<ee>tA\r\n:"},
          {"5s/x*/-/gp", "-e-p-s-i-l-o-n-\r\n:"},
          {"s:/:|:p", status(-6)},
          {"1,$s/q/z/", status(-6)},
          {"s/a(/b/", "ed: regular expression error: unmatched ()\r\n" + status(-17)},
          {"s/A/b/x", status(-11)},
          {"4s//_/p", status(-6)},
          {"4s/A/\\//p", "delt/\r\n:"}}},
        {"global and inverted global commands",
         FIVE,
         {{"g/e/s/$/!/", PROMPT},
          {all, "alpha\r\nbeta!\r\ngamma\r\ndelta!\r\nepsilon!\r\n:"},
          {"g/l/", "alpha\r\ndelta!\r\nepsilon!\r\n:"},
          {"v/!/d", PROMPT},
          {all, "beta!\r\ndelta!\r\nepsilon!\r\n:"},
          {"g/t/m0", PROMPT},
          {all, "delta!\r\nbeta!\r\nepsilon!\r\n:"},
          {"g/a/g/b/p", status(-11)},
          {"g/zz/d", PROMPT},
          {"2,3g/!/s/!/?/p", "beta?\r\nepsilon?\r\n:"}}},
        {"marks follow their lines",
         FIVE,
         {{"3ka", PROMPT},
          {"1,2d", PROMPT},
          {"'ap", "gamma\r\n:"},
          {"'a,$p", "gamma\r\ndelta\r\nepsilon\r\n:"},
          {"0a", INPUT_PROMPT},
          {"top", INPUT_PROMPT},
          {".", PROMPT},
          {"'a=", "2\r\n:"},
          {"'ad", PROMPT},
          {"'ap", status(-10)},
          {"'Q", status(-16)},
          {"k1", status(-16)},
          {"1,2kb", status(-12)}}},
        {"addresses: searches, offsets and the line feed command",
         FIVE,
         {{"/e/", "beta\r\n:"},
          {"//", "delta\r\n:"},
          {"?a?", "gamma\r\n:"},
          {"/zz/", status(-21)},
          {"$-1", "delta\r\n:"},
          {"-2", "beta\r\n:"},
          {"+", "gamma\r\n:"},
          {"", "delta\r\n:"},
          {"", "epsilon\r\n:"},
          {"", status(-20)},
          {"2;+1p", "beta\r\ngamma\r\n:"},
          {"99", status(-10)},
          {"0", status(-10)},
          {"3,1p", status(-9)},
          {"1,2n", status(-14)},
          {"y", status(-8)},
          {"p x", status(-11)},
          {"n", "number on, list off\r\n:"},
          {"1,2p", "     1  alpha\r\n     2  beta\r\n:"},
          {"n", "number off, list off\r\n:"}}},
        {"pages of z and Z",
         numbered(1, 45, false),
         {{"1z", numbered(1, 20, true) + ":"},
          {"z+", numbered(21, 40, true) + ":"},
          {"25z.", numbered(15, 34, true) + ":"},
          {"10z-", numbered(1, 10, true) + ":"},
          {"3Z", numbered(3, 42, true) + ":"},
          {"45z+", status(-20)},
          {"1,2z", status(-12)}}},
        {"control characters in list form",
         "a\tb\x01\n",
         {{"l", "a^Ib^A$\r\n:"}, {"p", "a\tb\x01\r\n:"}}},
    });
}

TEST_F(Editor, EveryStatusMessageIsItsGb2312Text) {
    ed_user_t u(driver.port);
    std::string long_line(1500, 'x'), as(40, 'a');
    put("/w/long.txt", long_line + "\n" + long_line + "\n" + as + "\n");
    start(u, "ed", "/w/long.txt");
    // A search that takes more than the evaluation budget ends the command
    // as failed; the session goes on.
    EXPECT_EQ(u.line("3s/(a|aa)*[bc]/x/"), status(-2));
    EXPECT_EQ(u.line("3p"), as + "\r\n:");
    // The texts not met in the other tests: a replacement and a join that
    // do not fit, a set that fails and a file command that fails.
    EXPECT_EQ(u.line("1s/.*/&&/"), "ed: regular expression error: line too long\r\n" + status(-18));
    EXPECT_EQ(u.line("1,2j"), "line too long\r\n" + status(-2));
    EXPECT_EQ(u.line("set nosuch"), status(-5));
    EXPECT_EQ(u.line("set shiftwidth 16"), status(-5));
    EXPECT_EQ(u.line("set " + std::string(40, 'n')), "Too long argument to 'set'!\r\n" + status(-5));
    EXPECT_EQ(u.line("r nowhere"), status(-15));
    EXPECT_EQ(u.line("1d"), PROMPT);
    EXPECT_EQ(u.line("q"), status(-4));
    EXPECT_EQ(u.line("1p"), long_line + "\r\n:") << "q after a change stays in the editor";
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);
    EXPECT_EQ(u.line("p x"), "What?\r\n> ") << "the line goes to the command parser again";
    EXPECT_EQ(get("/w/long.txt"), long_line + "\n" + long_line + "\n" + as + "\n");
}

TEST_F(Editor, StartingReportsTheFileAndInEditNamesIt) {
    ed_user_t u(driver.port);
    put("/w/odd.txt", std::string("a\0b\n", 4) + std::string(2100, 'y') + "\n\xc4\xe3\nend");
    EXPECT_EQ(start(u, "ed", "/w/odd.txt"),
              "truncating line\r\n\"/w/odd.txt\" 4 lines 2111 bytes [1 nul] [1 lines truncated]\r\n"
              "[Incomplete last line]\r\n:");
    EXPECT_EQ(u.line("1p"), "ab\r\n:");
    EXPECT_EQ(u.line("2s/y*/&/p").size(), 2048u + 3) << "the long line was cut at 2048 characters";
    EXPECT_EQ(u.line("!inedit"), "in_edit /w/odd.txt\r\n:");
    EXPECT_EQ(u.line("set noeightbit"), PROMPT);
    EXPECT_EQ(u.line("e"), status(-4));
    EXPECT_EQ(u.line("E"),
              "truncating line\r\n\"/w/odd.txt\" 4 lines 2111 bytes [2 non-ascii] [1 nul] [1 lines truncated]\r\n"
              "[Incomplete last line]\r\n:");
    EXPECT_EQ(u.line("E /w/new.txt"), "\"/w/new.txt\" isn't readable.\r\n:");
    EXPECT_EQ(u.line("f"), "/w/new.txt\r\n:");
    EXPECT_EQ(u.line("f rel.txt"), "/w/rel.txt\r\n:") << "make_path_absolute places relative names";
    EXPECT_EQ(u.line("f nowhere"), status(-15));
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);
    EXPECT_EQ(u.line("ed"), "No file.\r\n:");
    EXPECT_EQ(u.line("w"), "no file name\r\n" + status(-15));
    EXPECT_EQ(u.line("f"), "no file name\r\n:");
    EXPECT_EQ(u.line("!inedit"), "in_edit \r\n:");
    EXPECT_EQ(u.line("Q"), status_text(-1) + "> ") << "no exit function";
}

TEST_F(Editor, WritingReadingAndAppending) {
    ed_user_t u(driver.port);
    put("/w/t.txt", "one\ntwo\n");
    start(u, "ed", "/w/t.txt");
    EXPECT_EQ(u.line("$a"), INPUT_PROMPT);
    EXPECT_EQ(u.line("three"), INPUT_PROMPT);
    EXPECT_EQ(u.line("."), PROMPT);
    EXPECT_EQ(u.line("2,3w /w/part.txt"), "2 lines 10 bytes\r\n:");
    EXPECT_EQ(u.line("q"), status(-4)) << "a part written elsewhere leaves the buffer changed";
    EXPECT_EQ(u.line("1W part.txt"), "1 lines 4 bytes\r\n:");
    EXPECT_EQ(get("/w/part.txt"), "two\nthree\none\n");
    EXPECT_EQ(u.line("0r part.txt"), "\"/w/part.txt\" 3 lines 14 bytes\r\n:");
    EXPECT_EQ(u.line(".="), "3\r\n:");
    EXPECT_EQ(u.line("w"), "6 lines 28 bytes\r\n:");
    EXPECT_EQ(get("/w/t.txt"), "two\nthree\none\none\ntwo\nthree\n");
    EXPECT_EQ(u.line("1,3d"), PROMPT);
    EXPECT_EQ(u.line("w /w"), "\"/w\" can't be opened for writing!\r\n" + status(-15)) << "a directory";
    EXPECT_EQ(u.line("w /w/nodir/t.txt"), "\"/w/nodir/t.txt\" can't be opened for writing!\r\n" + status(-15));
    EXPECT_EQ(u.line("x"), "3 lines 14 bytes\r\n" + QUIT_TEXT);
    EXPECT_EQ(get("/w/t.txt"), "one\ntwo\nthree\n");
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(driver.dir.path + "/lib/w"))
        names.push_back(e.path().filename());
    EXPECT_EQ(names.size(), 2u) << "only t.txt and part.txt";
}

TEST_F(Editor, AWriteReplacesTheFileKeepingItsModeAndLinks) {
    ed_user_t u(driver.port);
    std::string lib = driver.dir.path + "/lib";
    put("/w/real.txt", "old\n");
    std::filesystem::permissions(lib + "/w/real.txt", std::filesystem::perms(0640));
    std::filesystem::create_symlink("real.txt", lib + "/w/link.txt");
    start(u, "ed", "/w/link.txt");
    EXPECT_EQ(u.line("s/old/new/"), PROMPT);
    EXPECT_EQ(u.line("w"), "1 lines 4 bytes\r\n:");
    EXPECT_TRUE(std::filesystem::is_symlink(lib + "/w/link.txt"));
    EXPECT_EQ(get("/w/real.txt"), "new\n");
    EXPECT_EQ(std::filesystem::status(lib + "/w/real.txt").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);
}

TEST_F(Editor, InputModeShowsNumbersAndKeepsTheIndentation) {
    ed_user_t u(driver.port);
    put("/w/t.c", "void f() {\n    x();\n}\n");
    start(u, "ed", "/w/t.c");
    EXPECT_EQ(u.line("set number"), PROMPT);
    EXPECT_EQ(u.line("set autoindent"), PROMPT);
    EXPECT_EQ(u.line("2a"), "     3.     *\b") << "the number, then the indentation offered";
    EXPECT_EQ(u.line("y();"), "     4.     *\b");
    EXPECT_EQ(u.line("    if (z)"), "     5.         *\b") << "typed blanks deepen it";
    EXPECT_EQ(u.line("w();"), "     6.         *\b");
    EXPECT_EQ(u.line("\x04" "v();"), "     7.     *\b") << "^D takes one shift width back";
    EXPECT_EQ(u.line("\x0b\x0b" "u();"), "     8. *\b") << "^K too, and not below column 0";
    EXPECT_EQ(u.line("."), PROMPT);
    EXPECT_EQ(u.line("set nonumber"), PROMPT);
    EXPECT_EQ(u.line("1,$p"),
              "void f() {\r\n    x();\r\n    y();\r\n        if (z)\r\n        w();\r\n    v();\r\nu();\r\n}\r\n:");
    EXPECT_EQ(u.line("1A"), INPUT_PROMPT) << "A reverses autoindent";
    EXPECT_EQ(u.line("  z"), INPUT_PROMPT);
    EXPECT_EQ(u.line("."), PROMPT);
    EXPECT_EQ(u.line("2p"), "  z\r\n:");
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);
}

TEST_F(Editor, SettingsAreShownSetAndKeptByTheMaster) {
    ed_user_t u(driver.port);
    put("/w/t.txt", "x\n");
    start(u, "ed", "/w/t.txt");
    const std::string defaults = "ed version 1.0\r\nnumber:off list:off print:off eightbit:on autoindent:off "
                                 "excompatible:off dprint:off verbose:off \r\nshiftwidth:4\r\n:";
    EXPECT_EQ(u.line("set"), defaults);
    EXPECT_EQ(u.line("set list"), PROMPT);
    EXPECT_EQ(u.line("set dprint"), PROMPT);
    EXPECT_EQ(u.line("se shiftwidth 2"), PROMPT);
    EXPECT_EQ(u.line("set save"), PROMPT);
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);
    EXPECT_EQ(u.line("ed /w/t.txt"), "\"/w/t.txt\" 1 lines 2 bytes\r\n:");
    EXPECT_EQ(u.line("set"), "ed version 1.0\r\nnumber:off list:on print:off eightbit:on autoindent:off "
                             "excompatible:off dprint:on verbose:off \r\nshiftwidth:2\r\n:");
    EXPECT_EQ(u.line("p"), "x$\r\n:");
    EXPECT_EQ(u.line("a"), INPUT_PROMPT);
    EXPECT_EQ(u.line("y"), INPUT_PROMPT);
    EXPECT_EQ(u.line("."), PROMPT);
    EXPECT_EQ(u.line("1d"), "y$\r\n:") << "dprint shows the new current line";
    EXPECT_EQ(u.line("set excompatible"), PROMPT);
    EXPECT_EQ(u.line("s/\\(y\\)/(\\1)/p"), "(y)$\r\n:") << "\\( groups, ( is a character";
    EXPECT_EQ(u.line("set print"), PROMPT);
    EXPECT_EQ(u.line("s/y/z/"), "(z)$\r\n:");
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);
}

TEST_F(Editor, HelpShowsPagesAndSingleCommands) {
    ed_user_t u(driver.port);
    start(u, "ed", "/w/none.txt");
    std::string first = u.line("h");
    std::string more = gb2312("--按回车键继续，q 结束帮助-- ");
    ASSERT_GT(first.size(), more.size());
    EXPECT_EQ(first.substr(first.size() - more.size()), more);
    EXPECT_NE(first.find(gb2312("编辑器命令")), std::string::npos);
    std::string second = u.line("");
    EXPECT_NE(second.find(gb2312("行号：")), std::string::npos);
    EXPECT_EQ(second.substr(second.size() - 3), "\r\n:") << "the last page ends the help";
    EXPECT_EQ(u.line("h").substr(first.size() - more.size()), more);
    EXPECT_EQ(u.line("q"), PROMPT) << "q stops the help";
    EXPECT_EQ(u.line("h d"),
              gb2312("[范围]d") + "\r\n" + gb2312("  删除这些行（默认为当前行）。打开 dprint 时显示新的当前行。") + "\r\n:");
    EXPECT_NE(u.line("h set").find("autoindent"), std::string::npos);
    EXPECT_EQ(u.line("h y"), status(-8));
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);
}

TEST_F(Editor, ReindentingPlacesLinesByTheirFirstToken) {
    ed_user_t u(driver.port);
    put("/w/i.c",
        "if (x)\ny();\nz();\nif (x)\n{\ny();\n}\nvoid f() {\nwhile (a) {\nif (b(c))\nd();\nelse if (e)\nf();\n"
        "else\ng(([ \"k\" : 1 ]), ({ 2 }));\n}\nswitch (x) {\ncase 1:\nh();\ndefault:\nbreak;\n}\n/* one\n  two\n*/\n"
        "#define X \\\n   Y\n   \nreturn;\n}\n");
    start(u, "ed", "/w/i.c");
    EXPECT_EQ(u.line("I"), "Indenting entire code...\r\nIndentation complete.\r\n:");
    EXPECT_EQ(get("/w/i.c").substr(0, 6), "if (x)") << "I changes the buffer, not the file";
    EXPECT_EQ(u.line("q"), status(-4));
    EXPECT_EQ(u.line("1,$l"),
              "if (x)$\r\n    y();$\r\nz();$\r\nif (x)$\r\n{$\r\n    y();$\r\n}$\r\nvoid f() {$\r\n    while (a) {$\r\n"
              "^Iif (b(c))$\r\n^I    d();$\r\n^Ielse if (e)$\r\n^I    f();$\r\n^Ielse$\r\n"
              "^I    g(([ \"k\" : 1 ]), ({ 2 }));$\r\n    }$\r\n    switch (x) {$\r\n    case 1:$\r\n^Ih();$\r\n"
              "    default:$\r\n^Ibreak;$\r\n    }$\r\n    /* one$\r\n      two$\r\n    */$\r\n#define X \\$\r\n   Y$\r\n"
              "$\r\n    return;$\r\n}$\r\n:");
    EXPECT_EQ(u.line("E"), "\"/w/i.c\" 30 lines 213 bytes\r\n:");
    EXPECT_EQ(u.line("se shiftwidth 2"), PROMPT);
    EXPECT_EQ(u.line("1,7I"), status(-14));
    EXPECT_EQ(u.line("I"), "Indenting entire code...\r\nIndentation complete.\r\n:");
    EXPECT_EQ(u.line("1,3p"), "if (x)\r\n  y();\r\nz();\r\n:");
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);

    put("/w/bad.c", "f() {\nx = \"open;\ny();\n}\n");
    EXPECT_EQ(u.line("ed /w/bad.c"), "\"/w/bad.c\" 4 lines 24 bytes\r\n:");
    EXPECT_EQ(u.line("I"), "Indenting entire code...\r\nUnterminated string in line 2\r\nIndentation halted.\r\n:");
    EXPECT_EQ(u.line("1,$p"), "f() {\r\nx = \"open;\r\ny();\r\n}\r\n:") << "lines from the halt on stay as they were";
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);

    put("/w/deep.c", std::string(1030, '(') + "\n");
    EXPECT_EQ(u.line("ed /w/deep.c"), "\"/w/deep.c\" 1 lines 1031 bytes\r\n:");
    EXPECT_EQ(u.line("I"), "Indenting entire code...\r\nNesting too deep in line 1\r\nIndentation halted.\r\n:");
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);

    put("/w/wide.c", "{\n" + std::string(2045, 'x') + "\n");
    EXPECT_EQ(u.line("ed /w/wide.c"), "\"/w/wide.c\" 2 lines 2048 bytes\r\n:");
    EXPECT_EQ(u.line("I"),
              "Indenting entire code...\r\nResult of shift would be too long, line 2\r\nIndentation halted.\r\n:");
    EXPECT_EQ(u.line("2s/^xx//"), PROMPT);
    EXPECT_EQ(u.line("I"), "Indenting entire code...\r\nIndentation complete.\r\n:") << "2047 characters fit";
    EXPECT_EQ(u.line("2s/^    x//"), PROMPT);
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);

    put("/w/cont.c", "f() {\nx = \"a\\\nb\";\ny = @END\n  text\nEND;\nz();\n}\n");
    EXPECT_EQ(u.line("ed /w/cont.c"), "\"/w/cont.c\" 8 lines 46 bytes\r\n:");
    EXPECT_EQ(u.line("I"), "Indenting entire code...\r\nIndentation complete.\r\n:");
    EXPECT_EQ(u.line("1,$p"), "f() {\r\n    x = \"a\\\r\nb\";\r\n    y = @END\r\n  text\r\nEND;\r\n    z();\r\n}\r\n:")
        << "a continued string and a text block keep their lines";
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);
}

TEST_F(Editor, RestrictedModeRefusesTheFileCommandsButX) {
    ed_user_t u(driver.port);
    put("/w/t.txt", "one\n");
    EXPECT_EQ(start(u, "ed", "/w/t.txt", false), "\"/w/t.txt\" 1 lines 4 bytes\r\n:") << "a user who is no wizard";
    for (const char *command : {"w", "w /w/x.txt", "W", "e /w/t.txt", "E", "f", "f x", "r /w/t.txt", "set save"})
        EXPECT_EQ(u.line(command), status(-13)) << command;
    EXPECT_EQ(u.line("a"), INPUT_PROMPT);
    EXPECT_EQ(u.line("two"), INPUT_PROMPT);
    EXPECT_EQ(u.line("."), PROMPT);
    EXPECT_EQ(u.line("x"), "2 lines 8 bytes\r\n" + QUIT_TEXT);
    EXPECT_EQ(get("/w/t.txt"), "one\ntwo\n");

    EXPECT_EQ(u.line("ed /w/nodir/t.txt"), "\"/w/nodir/t.txt\" isn't readable.\r\n:");
    EXPECT_EQ(u.line("x"), "Couldn't open file for writing!\r\n" + status(-15)) << "the name stays hidden";
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);

    EXPECT_EQ(u.line("wiz on"), "wizard 1\r\n> ");
    EXPECT_EQ(u.line("edr /w/t.txt"), "\"/w/t.txt\" 2 lines 8 bytes\r\n:") << "a wizard asking for it";
    EXPECT_EQ(u.line("w"), status(-13));
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);
}

TEST_F(Editor, AWriteFunctionRunsWithTheStateDetachedAndMayRefuse) {
    ed_user_t u(driver.port);
    put("/w/t.txt", "one\n");
    start(u, "edw", "/w/t.txt");
    EXPECT_EQ(u.line("s/one/two/"), PROMPT);
    EXPECT_EQ(u.line("!refusew"), "refuse 1\r\n:");
    EXPECT_EQ(u.line("w"), "write /w/t.txt 0 in_edit 0 1\r\n" + status(-15));
    EXPECT_EQ(u.line("x"), "write /w/t.txt 0 in_edit 0 1\r\n" + status(-15)) << "x does not quit when the write fails";
    EXPECT_EQ(get("/w/t.txt"), "one\n");
    EXPECT_EQ(u.line("!refusew"), "refuse 0\r\n:");
    EXPECT_EQ(u.line("w"), "write /w/t.txt 0 in_edit 0 1\r\n1 lines 4 bytes\r\n:");
    EXPECT_EQ(get("/w/t.txt"), "two\n");
    EXPECT_EQ(u.line("!inedit"), "in_edit /w/t.txt\r\n:") << "the state is back after the call";
    EXPECT_EQ(u.line("s/a(/b/"), "ed: regular expression error: unmatched ()\r\n" + status(-17))
        << "pattern errors are shown again after a callback that used regexp()";
    EXPECT_EQ(u.line("q"), QUIT_TEXT);
}

TEST_F(Editor, TheMasterMayRefuseAWrite) {
    ed_user_t u(driver.port);
    put("/ro/t.txt", "kept\n");
    start(u, "ed", "/ro/t.txt");
    EXPECT_EQ(u.line("s/kept/lost/"), PROMPT);
    EXPECT_EQ(u.line("w"), status(-15));
    EXPECT_EQ(u.line("w /ro/other.txt"), status(-15));
    EXPECT_EQ(get("/ro/t.txt"), "kept\n");
    EXPECT_FALSE(exists("/ro/other.txt"));
    EXPECT_TRUE(driver.log_has("refused ed_start /ro/t.txt\n"));
    EXPECT_EQ(u.line("w /w/t.txt"), "1 lines 5 bytes\r\n:");
    EXPECT_EQ(u.line("q"), status(-4)) << "the buffer's own file is still unwritten";
    EXPECT_EQ(u.line("Q"), QUIT_TEXT);
    EXPECT_EQ(get("/w/t.txt"), "lost\n");
}

TEST_F(Editor, AUserWhoLeavesLeavesTheBufferWithTheMaster) {
    put("/w/t.txt", "one\n");
    {
        ed_user_t u(driver.port);
        start(u, "ed", "/w/t.txt");
        EXPECT_EQ(u.line("a"), INPUT_PROMPT);
        EXPECT_EQ(u.line("typed"), INPUT_PROMPT);
        u.send("!quit\r\n");
        EXPECT_EQ(u.read_to_close(), "bye\r\n") << "destructed while editing";
    }
    EXPECT_EQ(get("/dead.ed"), "one\ntyped\n");
    EXPECT_EQ(get("/w/t.txt"), "one\n");
    std::filesystem::remove(driver.dir.path + "/lib/dead.ed");
    {
        ed_user_t u(driver.port);
        EXPECT_EQ(u.line("name leaver"), "named leaver\r\n> ");
        start(u, "ed", "/w/t.txt");
        EXPECT_EQ(u.line("s/one/net/"), PROMPT);
    }
    EXPECT_TRUE(driver.log_has("net_dead leaver exec 0\n"));
    EXPECT_EQ(get("/dead.ed"), "net\n") << "disconnected while editing: saved before net_dead";
    std::filesystem::remove(driver.dir.path + "/lib/dead.ed");
    put("/w/escape.txt", "secret\n");
    {
        ed_user_t u(driver.port);
        start(u, "ed", "/w/escape.txt");
        u.send("!quit\r\n");
        EXPECT_EQ(u.read_to_close(), "bye\r\n");
    }
    EXPECT_FALSE(exists("/dead.ed"));
    EXPECT_FALSE(std::filesystem::exists(driver.dir.path + "/escaped")) << "a save name outside the mudlib is refused";
}

TEST_F(Editor, CallbacksThatTakeTheUserAwayEndTheSessionCleanly) {
    put("/w/t.txt", "one\n");
    {
        ed_user_t u(driver.port);
        start(u, "edq", "/w/t.txt");
        u.send("Q\r\n");
        EXPECT_EQ(u.read_to_close(), status_text(-1) + "destructing\r\n") << "an exit function that destructs the user";
    }
    {
        ed_user_t u(driver.port);
        start(u, "edwd", "/w/t.txt");
        EXPECT_EQ(u.line("s/one/two/"), PROMPT);
        u.send("w\r\n");
        EXPECT_EQ(u.read_to_close(), "") << "a write function that destructs the user";
    }
    // The connection closes inside the write function; the buffer is saved
    // when the function has returned.
    EXPECT_TRUE(file_gets("/dead.ed", "two\n")) << "the buffer went where get_save_file_name said";
    EXPECT_EQ(get("/w/t.txt"), "one\n") << "the write did not happen";
    std::filesystem::remove(driver.dir.path + "/lib/dead.ed");
    {
        ed_user_t u(driver.port);
        start(u, "edagain", "/w/t.txt");
        EXPECT_EQ(u.line("s/one/three/"), PROMPT);
        EXPECT_EQ(u.line("w"), "\"/w/other.txt\" isn't readable.\r\nexit, in_edit /w/other.txt\r\n:")
            << "a write function that starts another session: the first one ends";
        EXPECT_EQ(u.line("!inedit"), "in_edit /w/other.txt\r\n:");
        EXPECT_EQ(u.line("Q"), QUIT_TEXT);
    }
    EXPECT_EQ(get("/dead.ed"), "three\n");
    EXPECT_EQ(get("/w/t.txt"), "one\n");
}

}  // namespace
