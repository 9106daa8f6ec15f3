// The driver's side of the address server, against a fake server inside the
// test on loopback: the request bytes, answers split and joined, the name
// cache behind query_ip_name, resolve with its table of pending requests, a
// server that goes away and comes back, and no server at all (-N). Also the
// master without valid_socket, which refuses every socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "net_harness.h"

namespace {

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One request as the driver sends it.
struct addr_request_t {
    int32_t type = 0, length = 0, is_name = 0;
    std::string text;  // without its NUL
};

// The request bytes for text, in the driver's byte order.
std::string request_bytes(const std::string &text, int32_t is_name) {
    int32_t head[3] = {2, int32_t(text.size() + 1 + 4), is_name};
    std::string bytes(reinterpret_cast<const char *>(head), sizeof head);
    bytes += text;
    bytes.push_back('\0');
    return bytes;
}

// A fake address server: listens on a loopback port, takes the driver's
// connection and reads its requests; the test writes the answers.
struct fake_addr_server_t {
    int listen_fd = -1;
    int conn_fd = -1;
    int port = 0;
    std::string pending;

    fake_addr_server_t() { listen_on(0); }
    ~fake_addr_server_t() {
        drop_connection();
        if (listen_fd >= 0) close(listen_fd);
    }

    void listen_on(int wanted_port) {
        // Close-on-exec: the driver started later must not hold the port.
        listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sin.sin_port = htons(uint16_t(wanted_port));
        if (bind(listen_fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) != 0)
            ADD_FAILURE() << "bind: " << strerror(errno);
        listen(listen_fd, 4);
        socklen_t len = sizeof sin;
        getsockname(listen_fd, reinterpret_cast<sockaddr *>(&sin), &len);
        port = ntohs(sin.sin_port);
    }

    // A new server on the same port: the connection ends, then the old
    // server stops listening and the new one starts.
    void restart() {
        drop_connection();
        close(listen_fd);
        listen_on(port);
    }

    void drop_connection() {
        if (conn_fd >= 0) close(conn_fd);
        conn_fd = -1;
        pending.clear();
    }

    std::string config() const {
        return "address server ip : 127.0.0.1\naddress server port : " + std::to_string(port) + "\n";
    }

    // Takes the driver's connection; false when none comes within ms.
    bool accept_driver(int ms = NET_DEADLINE_MS) {
        pollfd p{listen_fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return false;
        conn_fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        return conn_fd >= 0;
    }

    // Receives until `n` bytes are pending or the deadline passes.
    bool receive(size_t n, int ms) {
        int64_t deadline = now_ms() + ms;
        while (pending.size() < n) {
            pollfd p{conn_fd, POLLIN, 0};
            int left = int(deadline - now_ms());
            if (left <= 0 || poll(&p, 1, left) != 1) return false;
            char buf[4096];
            ssize_t got = recv(conn_fd, buf, sizeof buf, 0);
            if (got <= 0) return false;
            pending.append(buf, size_t(got));
        }
        return true;
    }

    // The next request; false when none arrives within ms.
    bool read_request(addr_request_t *r, int ms = NET_DEADLINE_MS) {
        if (!receive(12, ms)) return false;
        memcpy(&r->type, pending.data(), 4);
        memcpy(&r->length, pending.data() + 4, 4);
        memcpy(&r->is_name, pending.data() + 8, 4);
        size_t text_bytes = size_t(r->length - 4);
        if (r->length < 5 || !receive(12 + text_bytes, ms)) return false;
        r->text.assign(pending.data() + 12, text_bytes - 1);
        pending.erase(0, 12 + text_bytes);
        return true;
    }

    // Reads the requests for the address of n new users.
    void read_user_requests(int n) {
        addr_request_t r;
        for (int i = 0; i < n; i++) {
            EXPECT_TRUE(read_request(&r));
            EXPECT_EQ(r.text, "127.0.0.1");
        }
    }

    void answer(const std::string &bytes) const {
        if (::send(conn_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size()))
            ADD_FAILURE() << "answer not sent";
    }
};

// The lines of a command's reply that begin with `prefix`, in order.
std::string lines_with(const std::string &reply, const std::string &prefix) {
    std::string out;
    size_t at = 0;
    while ((at = reply.find(prefix, at)) != std::string::npos) {
        size_t end = reply.find("\r\n", at);
        out += reply.substr(at, end - at) + "\n";
        at = end;
    }
    return out;
}

// A driver connected to the fake server. Its start-up check of the port
// was a user connection too, whose address the driver asks for.
struct served_driver_t {
    fake_addr_server_t server;
    net_driver_t driver{false, server.config()};

    served_driver_t() {
        driver.start();
        EXPECT_TRUE(server.accept_driver()) << driver.debug_log();
        EXPECT_TRUE(driver.log_has("Connected to address server on 127.0.0.1 port " + std::to_string(server.port)));
    }
};

TEST(AddrServer, NoServerAnswersResolveAtOnce) {
    net_driver_t driver;
    driver.start();
    net_user_t user(driver.port);
    EXPECT_EQ(user.command("net resolve example.test"), "resolved example.test 0 0\r\nresolve returned 0\r\n> ");
    EXPECT_EQ(user.command("net ipname"), "ipname 127.0.0.1\r\n> ");
    std::string host = user.command("net hostname");
    EXPECT_EQ(host.rfind("hostname ", 0), 0u) << host;
    EXPECT_LE(host.size(), std::string("hostname \r\n> ").size() + 39);
    EXPECT_EQ(driver.stop().status, 0);
}

TEST(AddrServer, TheNFlagKeepsTheDriverAwayFromTheServer) {
    fake_addr_server_t server;
    net_driver_t driver(false, server.config());
    driver.extra_args = {"-N"};
    driver.start();
    net_user_t user(driver.port);
    EXPECT_EQ(user.command("net resolve example.test"), "resolved example.test 0 0\r\nresolve returned 0\r\n> ");
    EXPECT_FALSE(server.accept_driver(0)) << "connected despite -N";
    EXPECT_EQ(driver.stop().status, 0);
}

TEST(AddrServer, RequestsAnswersAndTheNameCache) {
    served_driver_t d;
    net_user_t user(d.driver.port);
    d.server.read_user_requests(1);
    addr_request_t r;
    ASSERT_TRUE(d.server.read_request(&r));
    EXPECT_EQ(d.server.pending, "");
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(r.length, int32_t(strlen("127.0.0.1") + 1 + 4));
    EXPECT_EQ(r.is_name, 0);
    EXPECT_EQ(r.text, "127.0.0.1");
    EXPECT_EQ(user.command("net ipname"), "ipname 127.0.0.1\r\n> ") << "no answer yet";

    // One answer split over two sends.
    d.server.answer("127.0.0.1 loop");
    d.server.answer("back.test\n");
    int64_t deadline = now_ms() + NET_DEADLINE_MS;
    std::string name;
    while (now_ms() < deadline && (name = user.command("net ipname")) != "ipname loopback.test\r\n> ") {
    }
    EXPECT_EQ(name, "ipname loopback.test\r\n> ");

    // Two resolves of one name, both answered by one reply; the exact bytes
    // of a name request.
    EXPECT_EQ(user.command("net resolve alpha.test"), "resolve returned 1\r\n> ");
    EXPECT_EQ(user.command("net resolve alpha.test"), "resolve returned 2\r\n> ");
    ASSERT_TRUE(d.server.receive(2 * request_bytes("alpha.test", 1).size(), NET_DEADLINE_MS));
    EXPECT_EQ(d.server.pending, request_bytes("alpha.test", 1) + request_bytes("alpha.test", 1));
    d.server.pending.clear();
    d.server.answer("alpha.test 127.0.0.5\n");
    std::string got = user.read_until("resolved alpha.test 127.0.0.5 2\r\n");
    EXPECT_EQ(lines_with(got, "resolved"), "resolved alpha.test 127.0.0.5 1\nresolved alpha.test 127.0.0.5 2\n");

    // Two answers in one read: a failed lookup of a name and an address
    // without a name; a line that matches nothing and a line without a
    // blank are only skipped.
    EXPECT_EQ(user.command("net resolve beta.test"), "resolve returned 1\r\n> ");
    EXPECT_EQ(user.command("net resolve 127.0.0.9"), "resolve returned 2\r\n> ");
    ASSERT_TRUE(d.server.read_request(&r) && r.text == "beta.test" && r.is_name == 1);
    ASSERT_TRUE(d.server.read_request(&r) && r.text == "127.0.0.9" && r.is_name == 0);
    d.server.answer("nothing-asked.test 127.0.0.7\nnoblank\nbeta.test 0\n127.0.0.9 0\n");
    got = user.read_until("resolved 0 127.0.0.9 2\r\n");
    EXPECT_EQ(lines_with(got, "resolved"), "resolved beta.test 0 1\nresolved 0 127.0.0.9 2\n");

    // A line longer than any answer is dropped whole; the next one counts.
    EXPECT_EQ(user.command("net resolve gamma.test"), "resolve returned 1\r\n> ");
    ASSERT_TRUE(d.server.read_request(&r));
    d.server.answer("gamma.test " + std::string(5000, 'x') + "\ngamma.test 127.0.0.6\n");
    got = user.read_until("resolved gamma.test 127.0.0.6 1\r\n");
    EXPECT_EQ(lines_with(got, "resolved"), "resolved gamma.test 127.0.0.6 1\n");

    // A text longer than 87 characters is not sent.
    std::string long_name(88, 'n');
    EXPECT_EQ(user.command("net resolve " + long_name),
              "resolved " + long_name + " 0 0\r\nresolve returned 0\r\n> ");
    EXPECT_EQ(d.driver.stop().status, 0);
}

TEST(AddrServer, The201stOutstandingRequestIsAnsweredAtOnce) {
    served_driver_t d;
    net_user_t user(d.driver.port);
    d.server.read_user_requests(2);
    addr_request_t r;
    EXPECT_EQ(user.command("net many 200"), "last returned 200\r\n> ");
    for (int i = 1; i <= 200; i++) {
        ASSERT_TRUE(d.server.read_request(&r)) << i;
        EXPECT_EQ(r.text, "h" + std::to_string(i) + ".test");
    }
    EXPECT_EQ(user.command("net resolve one.more"), "resolved one.more 0 0\r\nresolve returned 0\r\n> ");
    EXPECT_FALSE(d.server.read_request(&r, 0)) << "sent nevertheless";
    // Answering one frees its entry.
    d.server.answer("h7.test 127.0.0.7\n");
    EXPECT_NE(user.read_until("resolved h7.test 127.0.0.7 7\r\n").find("resolved h7.test"), std::string::npos);
    EXPECT_EQ(user.command("net resolve one.more"), "resolve returned 7\r\n> ");
    EXPECT_EQ(d.driver.stop().status, 0);
}

TEST(AddrServer, AServerThatRestartsIsUsedAgain) {
    served_driver_t d;
    net_user_t user(d.driver.port);
    d.server.read_user_requests(2);
    addr_request_t r;
    EXPECT_EQ(user.command("net resolve delta.test"), "resolve returned 1\r\n> ");
    ASSERT_TRUE(d.server.read_request(&r));

    // The pending request is answered with 0 once the connection is gone.
    d.server.restart();
    std::string got = user.read_until("resolved delta.test 0 1\r\n");
    EXPECT_NE(got.find("resolved delta.test 0 1"), std::string::npos) << got;
    EXPECT_TRUE(d.driver.log_has("hname_handler: closing address server connection.\n"));

    // Lookups while the driver connects again are answered at once; then
    // the new server gets them.
    int64_t deadline = now_ms() + NET_DEADLINE_MS;
    std::string reply;
    while (now_ms() < deadline && (reply = user.command("net resolve epsilon.test")) != "resolve returned 1\r\n> ")
        EXPECT_EQ(reply, "resolved epsilon.test 0 0\r\nresolve returned 0\r\n> ");
    EXPECT_EQ(reply, "resolve returned 1\r\n> ");
    ASSERT_TRUE(d.server.accept_driver());
    ASSERT_TRUE(d.server.read_request(&r));
    EXPECT_EQ(r.text, "epsilon.test");
    d.server.answer("epsilon.test 127.0.0.8\n");
    EXPECT_NE(user.read_until("resolved epsilon.test 127.0.0.8 1\r\n").find("resolved epsilon"), std::string::npos);
    EXPECT_EQ(d.driver.stop().status, 0);
}

TEST(Sockets, AMasterWithoutValidSocketRefusesEverySocket) {
    net_driver_t driver;
    driver.start();
    net_user_t user(driver.port);
    EXPECT_EQ(user.command("net socket"), "socket -7 -7 -7 -7 -7\r\n> ");
    EXPECT_EQ(driver.stop().status, 0);
}

}  // namespace
