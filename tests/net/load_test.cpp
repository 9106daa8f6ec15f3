// Two thousand users at once: each connects, names itself and runs two
// more commands, and every reply must arrive complete and unmixed. The
// clients run as one poll loop over non-blocking sockets; connects are
// kept to a few hundred in flight so that the listening backlog never
// overflows into the kernel's connect retries.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "net_harness.h"

namespace {

// Kept 100 below the descriptor limit the test asks for, since each user holds one socket in this
// process until the test ends.
constexpr int USERS = 2000;
// A client counts as in flight from its connect until its whole greeting has arrived, so at most
// this many wait ungreeted at a time.
constexpr int CONNECTS_IN_FLIGHT = 100;
constexpr int LOAD_DEADLINE_MS = 120000;

// An fd of -1 means not yet connected or lost. A step equal to the script's size means every reply
// matched, and got holds only bytes of the reply now awaited.
struct load_client_t {
    int fd = -1;
    int step = 0;  // index of the reply awaited in `script`
    std::string got;
    std::vector<std::pair<std::string, std::string>> script;  // (line to send, reply awaited)
};

// Raising the soft limit up to the hard one needs no privilege. The test reads the limit again to
// learn whether that was enough.
void raise_descriptor_limit() {
    rlimit lim;
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
}

// The returned socket may still be connecting: EINPROGRESS is the normal answer of a non-blocking
// connect, and a later refusal shows up in poll and recv.
int start_connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(uint16_t(port));
    int rc = connect(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin);
    if (rc != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(Load, TwoThousandUsersAreAllServedWithNoLostOutput) {
    raise_descriptor_limit();
    rlimit lim;
    getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur < rlim_t(USERS + 100)) GTEST_SKIP() << "descriptor limit " << lim.rlim_cur << " too low";
    net_driver_t driver;
    driver.start();
    std::string port = std::to_string(driver.port);
    std::vector<load_client_t> clients(USERS);
    for (int i = 0; i < USERS; i++) {
        std::string name = "u" + std::to_string(i);
        // The line of a step is sent once the reply before it has matched, so the first entry only
        // waits for the greeting. The prompt "> " is part of the later replies and marks their
        // end.
        clients[i].script = {
            {"", DO_TTYPE_DO_NAWS + "Welcome\r\n"},
            {"name " + name, "named " + name + "\r\n> "},
            {"whoami", name + " 127.0.0.1 " + port + " 1 1 idle 0\r\n> "},
            {"multi", "a\r\nb> "},
        };
    }
    int next_to_connect = 0, in_flight = 0, finished = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOAD_DEADLINE_MS);
    std::vector<pollfd> fds;
    std::vector<int> owner;
    while (finished < USERS && std::chrono::steady_clock::now() < deadline) {
        while (in_flight < CONNECTS_IN_FLIGHT && next_to_connect < USERS) {
            load_client_t &c = clients[next_to_connect++];
            c.fd = start_connect(driver.port);
            ASSERT_GE(c.fd, 0) << "connect " << next_to_connect << ": " << strerror(errno);
            in_flight++;
        }
        fds.clear();
        owner.clear();
        for (int i = 0; i < USERS; i++) {
            // Completed clients are no longer polled, but their sockets stay open, so the number
            // of connected users keeps growing.
            if (clients[i].fd < 0 || clients[i].step == int(clients[i].script.size())) continue;
            fds.push_back({clients[i].fd, POLLIN, 0});
            // Skipped clients make positions in fds differ from those in clients; owner[k] leads
            // back from fds[k].
            owner.push_back(i);
        }
        // The timeout of one second lets the loop check its deadline even when no data arrives.
        if (poll(fds.data(), nfds_t(fds.size()), 1000) < 0) break;
        for (size_t k = 0; k < fds.size(); k++) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            load_client_t &c = clients[owner[k]];
            char buf[4096];
            ssize_t n = recv(c.fd, buf, sizeof buf, 0);
            // A lost client counts as finished so that the loop can end, but its step stays short
            // and the final count leaves it out.
            if (n <= 0) {
                ADD_FAILURE() << "user " << owner[k] << " lost its connection at step " << c.step;
                close(c.fd);
                c.fd = -1;
                finished++;
                continue;
            }
            c.got.append(buf, size_t(n));
            const std::string &want = c.script[size_t(c.step)].second;
            // TCP may deliver a reply in pieces, so nothing is compared before enough bytes are
            // there. Surplus bytes then fail the exact comparison, because the next line has not
            // been sent yet.
            if (c.got.size() < want.size()) continue;
            ASSERT_EQ(c.got, want) << "user " << owner[k] << " step " << c.step;
            c.got.clear();
            if (c.step == 0) in_flight--;
            if (++c.step == int(c.script.size())) {
                finished++;
                continue;
            }
            std::string line = c.script[size_t(c.step)].first + "\r\n";
            ASSERT_EQ(send(c.fd, line.data(), line.size(), MSG_NOSIGNAL), ssize_t(line.size()));
        }
    }
    // Counts steps instead of using finished, which includes lost clients.
    int complete = 0;
    for (const load_client_t &c : clients)
        if (c.step == int(c.script.size())) complete++;
    EXPECT_EQ(complete, USERS);
    for (load_client_t &c : clients)
        if (c.fd >= 0) close(c.fd);
    EXPECT_EQ(driver.stop().status, 0);
}

}  // namespace
