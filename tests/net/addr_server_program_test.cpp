// The project's address server program on a loopback port: answers to
// address and name requests (through /etc/hosts, so no name server is
// asked), requests split and joined, texts it will not look up, a client
// that sends garbage, and the driver using it for a user's name and resolve.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "net_harness.h"

namespace {

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string request(const std::string &text, int32_t is_name) {
    int32_t head[3] = {2, int32_t(text.size() + 1 + 4), is_name};
    std::string bytes(reinterpret_cast<const char *>(head), sizeof head);
    bytes += text;
    bytes.push_back('\0');
    return bytes;
}

// The program running on a free loopback port until the test ends.
struct addr_server_proc_t {
    int port = free_port();
    pid_t pid = -1;

    addr_server_proc_t() {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(ready[1], 1);
            std::string binary = ADDR_SERVER_BINARY, port_text = std::to_string(port);
            execl(binary.c_str(), binary.c_str(), port_text.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // It prints its first line once it listens.
        pollfd p{ready[0], POLLIN, 0};
        char buf[128];
        if (poll(&p, 1, NET_DEADLINE_MS) != 1 || read(ready[0], buf, sizeof buf) <= 0)
            ADD_FAILURE() << "the address server did not start";
        close(ready[0]);
    }
    ~addr_server_proc_t() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

TEST(AddrServerProgram, AnswersAddressesAndNames) {
    addr_server_proc_t server;
    net_client_t client(server.port);
    client.send(request("localhost", 1));
    EXPECT_EQ(client.read_until("\n"), "localhost 127.0.0.1\n");
    client.send(request("127.0.0.1", 0));
    std::string line = client.read_until("\n");
    EXPECT_EQ(line.rfind("127.0.0.1 ", 0), 0u) << line;
    EXPECT_NE(line, "127.0.0.1 0\n") << "127.0.0.1 has a name in /etc/hosts";

    // Texts that are no host name are answered as failed without a lookup.
    client.send(request("bad_name!", 1) + request("not.an.address", 0));
    std::string both = client.read_until("not.an.address 0\n");
    EXPECT_NE(both.find("bad_name! 0\n"), std::string::npos) << both;
    EXPECT_NE(both.find("not.an.address 0\n"), std::string::npos) << both;

    // A request split over two sends.
    std::string split = request("localhost", 1);
    client.send(split.substr(0, 7));
    EXPECT_TRUE(client.quiet_for(50));
    client.send(split.substr(7));
    EXPECT_EQ(client.read_until("\n"), "localhost 127.0.0.1\n");
}

TEST(AddrServerProgram, AClientSendingGarbageIsDroppedAndOthersGoOn) {
    addr_server_proc_t server;
    net_client_t bad(server.port), good(server.port);
    bad.send(std::string(12, '\x7f'));
    EXPECT_EQ(bad.read_to_close(), "");
    good.send(request("localhost", 1));
    EXPECT_EQ(good.read_until("\n"), "localhost 127.0.0.1\n");
}

TEST(AddrServerProgram, TheDriverLearnsUserNamesAndResolvesThroughIt) {
    addr_server_proc_t server;
    net_driver_t driver(false, "address server ip : 127.0.0.1\naddress server port : " +
                                   std::to_string(server.port) + "\n");
    driver.start();
    net_user_t user(driver.port);
    std::string reply = user.command("net resolve localhost");
    if (reply == "resolve returned 1\r\n> ") reply += user.read_until("\r\n");
    EXPECT_EQ(reply, "resolve returned 1\r\n> resolved localhost 127.0.0.1 1\r\n");
    int64_t deadline = now_ms() + NET_DEADLINE_MS;
    while (now_ms() < deadline && (reply = user.command("net ipname")) == "ipname 127.0.0.1\r\n> ") {
    }
    EXPECT_NE(reply, "ipname 127.0.0.1\r\n> ") << "no name learnt for 127.0.0.1";
    EXPECT_EQ(reply.rfind("ipname ", 0), 0u) << reply;
    EXPECT_EQ(driver.stop().status, 0);
}

}  // namespace
