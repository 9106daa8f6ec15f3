// Connections that go wrong: a client that never reads, a master that
// refuses or fails a connection, and a port that is already taken.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "net_harness.h"

namespace {

// Resident memory of a process in kilobytes.
long resident_kb(int pid) {
    // Takes the first word of each line as the key, until the line "VmRSS:" gives its number.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kb;
            in >> kb;
            return kb;
        }
        // Skips the rest of the line; the count is just an upper bound, far longer than a line of
        // this file.
        in.ignore(1 << 20, '\n');
    }
    // Reached when the file cannot be opened or has no VmRSS line, as for a process that has
    // ended.
    return -1;
}

// More than the kernel buffers of both ends hold with the sleeper's small
// receive buffer.
constexpr int FLOOD_BYTES = 16 * 1024 * 1024;
constexpr int SLEEPER_RCVBUF = 4096;
// Two floods make 2 * 16384 = 32768 kB, exactly this limit, so a driver that kept both in memory
// would fail the "less than" check.
constexpr long FLOOD_GROWTH_LIMIT_KB = 32 * 1024;
// A report per dropped message would be tens of thousands of lines.
constexpr int MOST_DROP_REPORTS = 8;

// The search goes on one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa".
int count_of(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// The sleeper asks for a flood and reads none of it. The test then checks that another user is
// still answered, that memory stays below the limit, and that the log reports the loss without a
// line for each message.
TEST(Robustness, AClientThatNeverReadsCannotStallTheDriverOrGrowItsMemory) {
    net_driver_t driver;
    driver.start();
    net_user_t sleeper(driver.port, SLEEPER_RCVBUF);
    sleeper.command("name sleeper");
    // Measured after the login, so that the cost of the connection itself is not taken for growth.
    long before = resident_kb(driver.proc.pid);
    sleeper.send("flood " + std::to_string(FLOOD_BYTES) + "\r\n");
    // Waits until output is really being dropped; before that, the other user's quick reply would
    // prove nothing.
    ASSERT_TRUE(driver.log_has("Output to /obj/user#")) << "the full ring was noticed";
    net_user_t other(driver.port);
    EXPECT_EQ(other.command("name other"), "named other\r\n> ");
    sleeper.send("flood " + std::to_string(FLOOD_BYTES) + "\r\n");
    EXPECT_EQ(other.command("name again"), "named again\r\n> ");
    long after = resident_kb(driver.proc.pid);
    EXPECT_LT(after - before, FLOOD_GROWTH_LIMIT_KB) << before << " kB before, " << after << " kB after";
    std::string log = driver.debug_log();
    int reports = count_of(log, "dropped: the client does not read");
    EXPECT_GE(reports, 1);
    EXPECT_LE(reports, MOST_DROP_REPORTS) << "one report per episode of a full ring:\n" << log;
    EXPECT_EQ(log.find("Too long evaluation"), std::string::npos) << log;
    // Closing the socket is what lets the driver find the sleeper gone; the checks below wait for
    // the log lines that follow.
    sleeper.close_now();
    EXPECT_TRUE(driver.log_has("net_dead sleeper exec 0\n"));
    EXPECT_TRUE(driver.log_has("bytes were dropped")) << driver.debug_log();
    EXPECT_EQ(driver.stop().status, 0) << driver.debug_log();
}

TEST(Robustness, ShutdownTellsTheOtherUsersAndClosesTheirConnections) {
    net_driver_t driver;
    driver.start();
    net_user_t other(driver.port), admin(driver.port);
    admin.send("shutdown\r\n");
    EXPECT_EQ(other.read_to_close(), "Orvex driver shouts: shutting down immediately.\r\n");
    // The admin has already sent the shutdown command, so the test waits for the exit directly;
    // stop() would try to log in to a driver that is going down.
    driver_run_t r = driver.wait_exit();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(driver.debug_log().find("closed external ports\n"), std::string::npos);
}

// The client sends many commands and goes away before their replies: the
// first reply that cannot be sent marks the connection dead, and it is
// closed although commands still wait in its buffer.
TEST(Robustness, AConnectionThatDiedWithCommandsWaitingIsClosed) {
    net_driver_t driver;
    driver.start();
    net_user_t holder(driver.port);
    {
        net_user_t gone(driver.port);
        gone.command("name gone");
        // While the holder keeps the driver busy, the twenty lines below pile up unread. The end
        // of the block closes the gone user's socket before /go releases the driver, so the
        // commands are waiting when the connection is already lost.
        holder.send("hold\r\n");
        ASSERT_EQ(holder.read_until("holding\r\n"), "holding\r\n");
        std::string lines;
        for (int i = 0; i < 20; i++) lines += "multi\r\n";
        gone.send(lines);
    }
    driver.touch("/go");
    EXPECT_TRUE(driver.log_has("net_dead gone exec 0\n")) << driver.debug_log();
    EXPECT_EQ(driver.stop().status, 0) << driver.debug_log();
}

TEST(Robustness, ConnectReturningZeroClosesTheConnection) {
    net_driver_t driver;
    driver.start();
    driver.touch("/refuse");
    net_client_t c(driver.port);
    EXPECT_EQ(c.read_to_close(), "");
    EXPECT_TRUE(driver.log_has("Connection from 127.0.0.1 aborted.\n"));
    std::string log = driver.debug_log();
    // Also fails if the first text is missing, because npos is larger than any position.
    EXPECT_LT(log.find("master net_dead\n"), log.find("Connection from 127.0.0.1 aborted.\n"));
    // The refusal must be lifted, since stop() logs in as a user to send the shutdown command.
    unlink((driver.dir.path + "/lib/refuse").c_str());
    EXPECT_EQ(driver.stop().status, 0) << driver.debug_log();
}

TEST(Robustness, AnErrorInConnectIsLikeARefusal) {
    net_driver_t driver;
    driver.start();
    driver.touch("/connect_error");
    net_client_t c(driver.port);
    EXPECT_EQ(c.read_to_close(), "");
    EXPECT_TRUE(driver.log_has("Connection from 127.0.0.1 aborted.\n"));
    EXPECT_NE(driver.debug_log().find("connect broke"), std::string::npos);
    unlink((driver.dir.path + "/lib/connect_error").c_str());
    // The switch file is gone by now, so this user connects normally and shows that the earlier
    // error did no lasting harm.
    net_user_t u(driver.port);
    EXPECT_EQ(u.command("name fine"), "named fine\r\n> ") << "the driver goes on serving";
    EXPECT_EQ(driver.stop().status, 0) << driver.debug_log();
}

// Occupies the driver's configured port before starting it and expects exit status 3 with the bind
// error on the error output.
TEST(Robustness, APortInUseEndsStartUpWithTheBindStatus) {
    net_driver_t driver;
    int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_ANY);
    sin.sin_port = htons(uint16_t(driver.port));
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&sin), sizeof sin), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    // Started directly and not through start(), whose trial connection would reach the listening
    // socket of this test and take it for the driver.
    driver.proc = start_driver({"net.cfg"}, driver.dir.path);
    driver_run_t r = driver.wait_exit();
    close(taken);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("System Error: init_user_conn: bind:Address already in use\n"), std::string::npos) << r.err;
}

}  // namespace
