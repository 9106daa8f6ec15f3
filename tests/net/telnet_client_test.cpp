// Debian's telnet program under a pseudo-terminal: it negotiates terminal
// type and window size, logs in through the fixture's login dialogue (the
// password typed without echo) and runs two commands. Skipped when the
// program is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "net_harness.h"

namespace {

const char *const TELNET = "/usr/bin/telnet";

// The telnet program on the controlling side of a pseudo-terminal.
struct telnet_session_t {
    int pid = -1;
    int pty = -1;
    std::string seen;

    explicit telnet_session_t(int port) {
        winsize ws{};
        ws.ws_col = 100;
        ws.ws_row = 30;
        pid = forkpty(&pty, nullptr, nullptr, &ws);
        if (pid == 0) {
            setenv("TERM", "vt100", 1);
            std::string p = std::to_string(port);
            execl(TELNET, "telnet", "127.0.0.1", p.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~telnet_session_t() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (pty >= 0) close(pty);
    }

    void type(const std::string &keys) const {
        ssize_t n = write(pty, keys.data(), keys.size());
        EXPECT_EQ(n, ssize_t(keys.size()));
    }

    // Reads the terminal until `text` appears; returns what was shown from
    // the last call on, up to and including it (everything, on a timeout).
    std::string screen_until(const std::string &text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(NET_DEADLINE_MS);
        for (;;) {
            size_t at = seen.find(text);
            if (at != std::string::npos) {
                std::string shown = seen.substr(0, at + text.size());
                seen.erase(0, at + text.size());
                return shown;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{pty, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
            char buf[4096];
            ssize_t n = read(pty, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, size_t(n));
        }
        std::string shown = seen;
        seen.clear();
        return shown;
    }
};

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(TelnetProgram, LogsInAndRunsTwoCommands) {
    if (access(TELNET, X_OK) != 0) GTEST_SKIP() << TELNET << " is not installed";
    net_driver_t driver;
    driver.start();
    {
        telnet_session_t t(driver.port);
        std::string shown = t.screen_until("Welcome\r\n");
        ASSERT_TRUE(contains(shown, "Welcome")) << shown;
        // telnet answers DO TTYPE and DO NAWS; the mudlib hears both.
        EXPECT_TRUE(contains(t.screen_until("window 100x30"), "window 100x30"));
        t.type("login\n");
        EXPECT_TRUE(contains(t.screen_until("Name: "), "Name: "));
        t.type("tester\n");
        EXPECT_TRUE(contains(t.screen_until("Password: "), "Password: "));
        t.type("hidden99\n");
        shown = t.screen_until("characters).");
        EXPECT_TRUE(contains(shown, "Welcome, tester (8 characters).")) << shown;
        EXPECT_FALSE(contains(shown, "hidden99")) << "the password was echoed: " << shown;
        t.type("say hello there\n");
        EXPECT_TRUE(contains(t.screen_until("You say hello there"), "You say hello there"));
        t.type("multi\n");
        shown = t.screen_until("b> ");
        EXPECT_TRUE(contains(shown, "a\r\nb> ")) << shown;
        t.type("quit\n");
        shown = t.screen_until("Connection closed by foreign host.");
        EXPECT_TRUE(contains(shown, "bye")) << shown;
        EXPECT_TRUE(contains(shown, "Connection closed by foreign host.")) << shown;
    }
    EXPECT_EQ(driver.stop().status, 0) << driver.debug_log();
}

}  // namespace
