// The telnet side of a connection, byte for byte: the negotiation at
// connect, terminal type and window size (also split across packets), the
// input line table, line endings of output, and GA after prompts.
#include <gtest/gtest.h>

#include <string>

#include "net_harness.h"

namespace {

const std::string IAC = "\xff";
const std::string GA = "\xff\xf9";
const std::string WILL_TM = "\xff\xfb\x06";

struct Telnet : ::testing::Test {
    net_driver_t driver;
    void SetUp() override { driver.start(); }
    void TearDown() override { EXPECT_EQ(driver.stop().status, 0) << driver.debug_log(); }
};

TEST_F(Telnet, ConnectSendsTheTerminalTypeAndWindowSizeRequestsFirst) {
    net_client_t c(driver.port);
    EXPECT_EQ(c.read_until("Welcome\r\n"), DO_TTYPE_DO_NAWS + "Welcome\r\n");
}

TEST_F(Telnet, TerminalTypeAndWindowSizeReachTheMudlib) {
    net_user_t u(driver.port);
    u.send(IAC + "\xfb\x18");
    EXPECT_EQ(u.read_until("\xff\xf0"), "\xff\xfa\x18\x01\xff\xf0") << "IAC WILL TTYPE gets the SEND query";
    u.send(IAC + "\xfa\x18" + std::string(1, '\0') + "xterm" + IAC + "\xf0");
    EXPECT_EQ(u.read_until("\r\n"), "terminal xterm\r\n");
    u.send(IAC + "\xfa\x1f" + std::string(1, '\0') + "P" + std::string(1, '\0') + "\x18" + IAC + "\xf0");
    EXPECT_EQ(u.read_until("\r\n"), "window 80x24\r\n");
    // A doubled IAC inside the subnegotiation is one data byte 255.
    u.send(IAC + "\xfa\x1f\x01" + IAC + IAC + std::string(1, '\0') + "\x30" + IAC + "\xf0");
    EXPECT_EQ(u.read_until("\r\n"), "window 511x48\r\n");
    u.send(IAC + "\xfa\x2a" + "ab" + IAC + "\xf0");
    EXPECT_EQ(u.read_until("\r\n"), "suboption *ab\r\n");
}

// The first packet ends with IAC DO TIMING-MARK, whose answer shows that the
// driver has read it before the second half is sent.
TEST_F(Telnet, SubnegotiationSplitAcrossTwoPacketsIsJoined) {
    net_user_t u(driver.port);
    u.send(IAC + "\xfd\x06" + IAC + "\xfa\x1f" + std::string(1, '\0'));
    EXPECT_EQ(u.read_until(WILL_TM), WILL_TM);
    u.send("\x84" + std::string(1, '\0') + "\x19" + IAC + "\xf0");
    EXPECT_EQ(u.read_until("\r\n"), "window 132x25\r\n");

    // Split between the IAC and the SE that end it.
    u.send(IAC + "\xfd\x06" + IAC + "\xfa\x18" + std::string(1, '\0') + "vt100" + IAC);
    EXPECT_EQ(u.read_until(WILL_TM), WILL_TM);
    u.send("\xf0");
    EXPECT_EQ(u.read_until("\r\n"), "terminal vt100\r\n");
}

// Each row: the bytes a client sends, and what comes back from the raw mode
// of the fixture user, which echoes each line as it reaches process_input.
TEST_F(Telnet, InputLinesAsTheMudlibReceivesThem) {
    struct row_t {
        const char *what;
        std::string sent;
        std::string echoed;
    };
    const row_t rows[] = {
        {"backspace", "abc\bd\r\n", "[abd]\r\n> "},
        {"delete", "abc\x7f" "d\r\n", "[abd]\r\n> "},
        {"backspace at the start", "\b\bab\r\n", "[ab]\r\n> "},
        {"empty line", "\r\n", "[]\r\n> "},
        {"bare line feed", "bare\n", "[bare]\r\n> "},
        {"CR NUL ends the line", std::string("cr\r\0", 4), "[cr]\r\n> "},
        {"blanks kept", "  two  blanks  \r\n", "[  two  blanks  ]\r\n> "},
        {"escape becomes a blank", "a\x1b[1mb\r\n", "[a [1mb]\r\n> "},
        {"doubled IAC is one byte 255, sent back doubled", "a" + IAC + IAC + "b\r\n", "[a" + IAC + IAC + "b]\r\n> "},
        {"unknown command after IAC is dropped", "a" + IAC + "\xf1" "b\r\n", "[ab]\r\n> "},
        {"negotiation answers leave the line alone", "a" + IAC + "\xfc\x18" "b\r\n", "[ab]" "\r\n> " + GA},
        {"GB2312 bytes pass unchanged", "\xc4\xe3\xba\xc3\xca\xc0\xbd\xe7\r\n", "[\xc4\xe3\xba\xc3\xca\xc0\xbd\xe7]\r\n> " + GA},
        {"UTF-8 bytes pass unchanged", "\xe4\xbd\xa0\xe5\xa5\xbd\r\n", "[\xe4\xbd\xa0\xe5\xa5\xbd]\r\n> " + GA},
        {"break", "x" + IAC + "\xf3" "y\r\n", "\x1c" + WILL_TM + "[xy]\r\n> " + GA},
        {"interrupt, then timing mark", IAC + "\xf4" + IAC + "\xfd\x06" "z\r\n", "\x7f" + WILL_TM + WILL_TM + "[z]\r\n> " + GA},
        {"are you there", IAC + "\xf6" "q\r\n", "\n[-Yes-] \n[q]\r\n> " + GA},
    };
    net_user_t u(driver.port);
    ASSERT_EQ(u.command("raw"), "> ");
    for (const row_t &r : rows) {
        u.send(r.sent);
        EXPECT_EQ(u.read_until(r.echoed.substr(r.echoed.size() - (r.echoed.back() == '\xf9' ? 4 : 2))), r.echoed)
            << r.what;
    }
}

TEST_F(Telnet, SeveralLinesInOnePacketAreSeveralCommands) {
    net_user_t u(driver.port);
    ASSERT_EQ(u.command("raw"), "> ");
    u.send("one\r\ntwo\r\n\r\nthree\r\n");
    std::string got = u.read_until("[three]\r\n> ");
    EXPECT_EQ(got, "[one]\r\n> [two]\r\n> []\r\n> [three]\r\n> ");
}

TEST_F(Telnet, LineFeedsOfOutputGoOutAsCarriageReturnLineFeed) {
    net_user_t u(driver.port);
    EXPECT_EQ(u.command("multi"), "a\r\nb> ");
}

TEST_F(Telnet, PromptsEndWithGoAheadOnlyOnceTheClientNegotiated) {
    net_user_t u(driver.port);
    EXPECT_EQ(u.command("xyzzy"), "What?\r\n> ");
    EXPECT_TRUE(u.quiet_for(100)) << "no GA before the client answered any negotiation";
    u.send(IAC + "\xfc\x18" + "xyzzy\r\n");
    EXPECT_EQ(u.read_until("> " + GA), "What?\r\n> " + GA);
    EXPECT_EQ(u.command("xyzzy"), "What?\r\n> ");
    EXPECT_EQ(u.read_until(GA), GA);
}

}  // namespace
