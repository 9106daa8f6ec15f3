// What users see across commands: input callbacks with and without echo,
// character mode and its "!" escape, snooping, the failure messages, exec,
// the end of a connection, the turn order of two busy users, and the ascii
// and binary ports.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "net_harness.h"

namespace {

// After the 0xff that begins a telnet command, 0xfb is WILL and 0xfc is WONT; option 1 is echo and
// 3 is suppress go-ahead. WILL ECHO makes the client stop showing what is typed, which hides a
// password; WONT ECHO brings that back.
const std::string WILL_ECHO = "\xff\xfb\x01";
const std::string WONT_ECHO = "\xff\xfc\x01";
const std::string WILL_SGA = "\xff\xfb\x03";
const std::string WONT_SGA = "\xff\xfc\x03";

// Each test gets a driver of its own with all three ports. TearDown runs after the test's local
// clients are closed and logs in once more to shut down, so a driver that crashed or no longer
// answers fails the test even if its own checks passed.
struct Session : ::testing::Test {
    net_driver_t driver{true};
    void SetUp() override { driver.start(); }
    void TearDown() override { EXPECT_EQ(driver.stop().status, 0) << driver.debug_log(); }
};

TEST_F(Session, InputToWithoutEchoKeepsTheLineFromTheSnooper) {
    net_user_t alice(driver.port), bob(driver.port);
    ASSERT_EQ(alice.command("name alice"), "named alice\r\n> ");
    ASSERT_EQ(bob.command("snoop alice"), "snoop on\r\n> ");
    alice.send("pw\r\n");
    EXPECT_EQ(alice.read_until("Password: "), WILL_ECHO + "Password: ");
    alice.send("secret\r\n");
    // The client did not show the Enter that ended the password, so a line break comes before the
    // reply.
    EXPECT_EQ(alice.read_until("> "), WONT_ECHO + "\r\npw secret\r\n> ");
    // bob sees alice's typed "pw" line and her output, never the password
    // line as typed.
    std::string seen = bob.read_until("%> ");
    // Each piece bob sees begins with "%": the typed line "pw", the prompt "Password: ", the reply
    // with its leading line break, and alice's prompt. The telnet echo commands alice received are
    // not among them.
    EXPECT_EQ(seen, "%pw\r\r\n%Password: %\r\npw secret\r\n%> ");
    ASSERT_EQ(bob.command("snoop"), "snoop off\r\n> ");
    // Bob gets nothing from this command, though alice's output is the kind he saw before; that is
    // what the quiet check below relies on.
    EXPECT_EQ(alice.command("multi"), "a\r\nb> ");
    EXPECT_TRUE(bob.quiet_for(100)) << "snooping ended";
}

TEST_F(Session, InputToHandsOnTheLineAndItsExtraArgument) {
    net_user_t u(driver.port);
    u.send("ask\r\n");
    EXPECT_EQ(u.read_until("Line: "), "Line: ");
    // The line holds bytes above 0x7f, which must come back unchanged; "extra" in the reply is the
    // additional argument.
    u.send("\xc4\xe3\xba\xc3 there\r\n");
    EXPECT_EQ(u.read_until("> "), "line \xc4\xe3\xba\xc3 there extra\r\n> ");
}

TEST_F(Session, GetCharSwitchesCharacterModeAndTheEscapeLeavesIt) {
    net_user_t u(driver.port);
    u.send("gc\r\n");
    EXPECT_EQ(u.read_until(WILL_SGA), WILL_SGA);
    // Sent without a line end: in character mode the single byte is enough to call the callback.
    // Its reply is framed by WONT SGA and WILL SGA, as the mode ends for the callback and is then
    // asked for again.
    u.send("x");
    EXPECT_EQ(u.read_until("char x\r\n" + WILL_SGA), WONT_SGA + "char x\r\n" + WILL_SGA);
    // "!" leaves character mode for one command line...
    u.send("!");
    EXPECT_EQ(u.read_until(WONT_SGA), WONT_SGA);
    // The "!" at the front does not become part of the command, and WILL SGA arrives before the
    // command's output, so the mode is back by then.
    u.send("!name esc\r\n");
    EXPECT_EQ(u.read_until("named esc\r\n"), WILL_SGA + "named esc\r\n");
    // ...after which character mode and the callback are back.
    u.send("q");
    // No WILL SGA follows this time: "q" ends character mode and the normal prompt returns.
    EXPECT_EQ(u.read_until("> "), WONT_SGA + "char q\r\n> ");
}

TEST_F(Session, NotifyFailReplacesTheDefaultMessageForOneCommand) {
    net_user_t u(driver.port);
    EXPECT_EQ(u.command("nf"), "Nope.\r\n> ");
    EXPECT_EQ(u.command("nffn"), "Computed.\r\n> ");
    // Comes after the two commands with messages of their own, so it shows that neither message is
    // carried over to a later command.
    EXPECT_EQ(u.command("xyzzy"), "What?\r\n> ");
    EXPECT_EQ(u.command("   "), "> ") << "a command of blanks gets no failure message";
}

TEST_F(Session, ExecMovesTheConnectionToAnotherObject) {
    net_user_t u(driver.port);
    EXPECT_EQ(u.command("badexec"), "*Bad argument 1 to exec()\r\n> ") << "onto an interactive object";
    u.send("exec\r\n");
    // Reads up to "arrived" and not up to a prompt, because the prompt differs once the new object
    // has the connection.
    EXPECT_EQ(u.read_until("arrived\r\n"), "exec 1\r\narrived\r\n");
    u.send("hello\r\n");
    EXPECT_EQ(u.read_until("body> "), "body got hello\r\nbody> ") << "the new object's write_prompt";
    // Input callbacks must work for the new object too: "yes" goes to the callback, not to the
    // handler that answered "body got hello".
    u.send("ask\r\n");
    EXPECT_EQ(u.read_until("asked 1\r\n"), "asked 1\r\n");
    u.send("yes\r\n");
    EXPECT_EQ(u.read_until("body> "), "answered yes\r\nbody> ");
}

TEST_F(Session, AShadowWithCatchTellTakesTheUsersOutput) {
    net_user_t u(driver.port);
    u.send("wrap\r\n");
    // command() does not fit while the shadow is active: it would stop inside "{> }" after "> "
    // and leave "}" pending for the next read.
    EXPECT_EQ(u.read_until("{> }"), "{> }") << "even the prompt goes through the shadow";
    u.send("multi\r\n");
    // The command's output and the prompt are separate writes, so each has its own pair of braces.
    EXPECT_EQ(u.read_until("{> }"), "{a\r\nb}{> }");
    EXPECT_EQ(u.command("unwrap"), "> ");
    EXPECT_EQ(u.command("multi"), "a\r\nb> ");
}

TEST_F(Session, UserDataAndAddress) {
    net_user_t u(driver.port);
    u.command("name dora");
    // The expected port is the one the driver listens on, not the client's own.
    EXPECT_EQ(u.command("whoami"), "dora 127.0.0.1 " + std::to_string(driver.port) + " 1 1 idle 0\r\n> ");
}

// The second number of "who" drops from 2 to 1 while a is hidden, but the first stays at 2.
TEST_F(Session, AHiddenUserIsListedOnlyForObjectsThatValidHideAccepts) {
    net_user_t a(driver.port), b(driver.port);
    EXPECT_EQ(b.command("who"), "who 2 2\r\n> ");
    EXPECT_EQ(a.command("hide on"), "hide on\r\n> ");
    EXPECT_EQ(b.command("who"), "who 2 1\r\n> ") << "users() of a refused object leaves a out";
    EXPECT_EQ(a.command("hide off"), "hide off\r\n> ");
    EXPECT_EQ(b.command("who"), "who 2 2\r\n> ");
    EXPECT_EQ(a.command("hide on"), "hide on\r\n> ");
    // A user who leaves while hidden must vanish from both counts; a stale entry would show as
    // "who 2 1" or similar.
    a.send("quit\r\n");
    EXPECT_EQ(a.read_to_close(), "bye\r\n");
    EXPECT_EQ(b.command("who"), "who 1 1\r\n> ");
}

TEST_F(Session, TheWizardFlagOfAConnectedUser) {
    net_user_t u(driver.port);
    EXPECT_EQ(u.command("wiz on"), "wizard 1\r\n> ");
    EXPECT_EQ(u.command("wiz off"), "wizard 0\r\n> ");
}

TEST_F(Session, SayReachesTheOthersInTheRoom) {
    net_user_t a(driver.port), b(driver.port);
    a.command("name ann");
    EXPECT_EQ(a.command("say hi"), "You say hi\r\n> ");
    // Reads up to the line end, since b sent no command and gets no prompt after this line.
    EXPECT_EQ(b.read_until("\r\n"), "ann says hi\r\n");
}

TEST_F(Session, AFailingHeartBeatIsReportedToItsUser) {
    net_user_t u(driver.port);
    EXPECT_EQ(u.command("hb"), "> ");
    // The prompt of "hb" has been read already; this message comes later, when the heart beat runs
    // and fails.
    EXPECT_EQ(u.read_until("\r\n"), "Orvex driver tells you: You have no heart beat!\r\n");
    EXPECT_TRUE(driver.log_has("Heart beat in obj/user#"));
}

// Three ways to end a connection: "quit" must not cause a net_dead, while "drop" and a client that
// closes its socket must.
TEST_F(Session, DestructClosesWithoutNetDeadAndALostClientGetsIt) {
    {
        net_user_t u(driver.port);
        u.command("name quitter");
        u.send("quit\r\n");
        EXPECT_EQ(u.read_to_close(), "bye\r\n");
    }
    {
        net_user_t u(driver.port);
        u.command("name dropper");
        u.send("drop\r\n");
        EXPECT_EQ(u.read_to_close(), "dropping\r\n");
        EXPECT_TRUE(driver.log_has("net_dead dropper exec 0\n"));
    }
    {
        net_user_t u(driver.port);
        u.command("name leaver");
    }
    EXPECT_TRUE(driver.log_has("net_dead leaver exec 0\n"));
    // Checked last, after the later leaver's net_dead has been logged, so a net_dead for the
    // quitter would have had time to appear.
    EXPECT_EQ(driver.debug_log().find("net_dead quitter"), std::string::npos);
}

// A third user keeps the driver busy until both batches of five lines sit
// in the sockets, so that both users have commands waiting at once.
TEST_F(Session, TwoBusyUsersAreServedOneCommandEachPerTurn) {
    net_user_t a(driver.port), b(driver.port), holder(driver.port);
    holder.send("hold\r\n");
    ASSERT_EQ(holder.read_until("holding\r\n"), "holding\r\n");
    // "order" is a's sixth command, so it runs after both users' five "rec" lines if the turns are
    // fair, and its reply lists them as they were served.
    a.send("rec a1\r\nrec a2\r\nrec a3\r\nrec a4\r\nrec a5\r\norder\r\n");
    b.send("rec b1\r\nrec b2\r\nrec b3\r\nrec b4\r\nrec b5\r\n");
    driver.touch("/go");
    EXPECT_EQ(holder.read_until("> "), "released\r\n> ");
    std::string reply = a.read_until("\r\n> ");
    ASSERT_NE(reply.find("order "), std::string::npos) << reply;
    std::istringstream order(reply.substr(reply.find("order ") + 6));
    // Splits the reply at white space; the empty braces stand for the end of the stream.
    std::vector<std::string> lines{std::istream_iterator<std::string>(order), {}};
    ASSERT_EQ(lines.size(), 11u) << reply;  // ten lines, then the prompt
    // Each turn is a pair of entries: turn 0 looks at lines[0] and lines[1], which must be a1 and
    // b1 in either order. Two commands of one user in the same turn, such as a1 and a2, fail.
    for (size_t turn = 0; turn < 5; turn++) {
        std::string n = std::to_string(turn + 1), first = lines[2 * turn], second = lines[2 * turn + 1];
        EXPECT_TRUE((first == "a" + n && second == "b" + n) || (first == "b" + n && second == "a" + n))
            << "turn " << turn + 1 << ": " << reply;
    }
}

// Uses the plain client, because these ports do not send the greeting that net_user_t insists on.
// The ascii port splits at "\n" and joins "par" and "tial" into one line; the binary port hands on
// "abc" without waiting for a line end.
TEST_F(Session, AsciiPortHandsOnLinesAndBinaryPortBlocks) {
    net_client_t ascii(driver.ascii_port);
    ascii.send("one\ntwo\n\xc4\xe3\n");
    EXPECT_EQ(ascii.read_until("<\xc4\xe3>\r\n"), "<one>\r\n<two>\r\n<\xc4\xe3>\r\n");
    ascii.send("par");
    ascii.send("tial\n");
    EXPECT_EQ(ascii.read_until("\r\n"), "<partial>\r\n");
    net_client_t binary(driver.binary_port);
    binary.send("abc");
    EXPECT_EQ(binary.read_until("\r\n"), "<3 bytes: abc>\r\n");
}

}  // namespace
