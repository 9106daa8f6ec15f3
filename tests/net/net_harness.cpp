// The network test harness (see net_harness.h).
#include "net_harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Telnet commands start with the byte 0xff (IAC); 0xfd is DO, asking the client to use an option,
// here terminal type (0x18) and window size (0x1f). The net_user_t constructor compares the
// greeting with these bytes exactly.
const std::string DO_TTYPE_DO_NAWS = "\xff\xfd\x18\xff\xfd\x1f";

// Read from the steady clock, so that a change of the system time cannot shorten or stretch a
// deadline.
static int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The port in sin is zero, which makes the kernel choose a free one at bind; getsockname then
// reads the choice back. The socket is closed before returning, so that the driver can bind the
// port itself.
int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin);
    socklen_t len = sizeof sin;
    getsockname(fd, reinterpret_cast<sockaddr *>(&sin), &len);
    close(fd);
    return ntohs(sin.sin_port);
}

// Prepares the scratch directory but starts nothing, so a test can still set extra_args or occupy
// the port first. The mudlib is copied because the switches made by touch and the log must not
// outlive one test.
net_driver_t::net_driver_t(bool extra_ports, const std::string &config_lines) {
    fs::copy(ORVEX_SOURCE_DIR "/tests/net/mudlib", dir.path + "/lib", fs::copy_options::recursive);
    dir.mkdir("lib/log");
    port = free_port();
    std::string config = minimal_config();
    config += "port number : " + std::to_string(port) + "\n";
    if (extra_ports) {
        ascii_port = free_port();
        binary_port = free_port();
        config += "external_port_2 : ascii " + std::to_string(ascii_port) + "\n";
        config += "external_port_3 : binary " + std::to_string(binary_port) + "\n";
    }
    dir.write("net.cfg", config + config_lines);
}

// The pid is -1 until a driver is started, and kill with -1 would signal every process the user
// may signal. After wait_exit the pid has been collected and may belong to another process, hence
// the check of stopped.
net_driver_t::~net_driver_t() {
    if (proc.pid > 0 && !stopped) {
        kill(proc.pid, SIGKILL);
        wait_driver(proc);
    }
}

// Tries to connect about every 10 ms, with a new socket for each attempt. The connection that
// succeeds is closed at once, so the driver sees a short visit before the test's first client.
void net_driver_t::start() {
    std::vector<std::string> args = extra_args;
    args.push_back("net.cfg");
    proc = start_driver(args, dir.path);
    int64_t deadline = now_ms() + NET_DEADLINE_MS;
    while (now_ms() < deadline) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sin.sin_port = htons(uint16_t(port));
        int rc = connect(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin);
        close(fd);
        if (rc == 0) return;
        // A driver that has already exited will not open the port, so the wait ends here instead
        // of running to the deadline.
        if (waitpid(proc.pid, nullptr, WNOHANG) == proc.pid) break;
        usleep(10000);
    }
    ADD_FAILURE() << "the driver did not open port " << port << "\n" << debug_log();
}

// Polls for the exit and returns the exit code, or -1 if a signal ended the driver or it had to be
// killed at the deadline; in that last case no output is collected. It closes the output
// descriptors, so call it once per started driver.
driver_run_t net_driver_t::wait_exit() {
    int64_t deadline = now_ms() + NET_DEADLINE_MS;
    while (now_ms() < deadline) {
        int wstatus;
        pid_t r = waitpid(proc.pid, &wstatus, WNOHANG);
        if (r == proc.pid) {
            stopped = true;
            result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
            // Without going back to the start, the reads would continue from the current file
            // offset and could miss what the driver wrote.
            lseek(proc.out_fd, 0, SEEK_SET);
            lseek(proc.err_fd, 0, SEEK_SET);
            auto slurp = [](int fd) {
                std::string s;
                char buf[4096];
                ssize_t n;
                while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
                close(fd);
                return s;
            };
            result.out = slurp(proc.out_fd);
            result.err = slurp(proc.err_fd);
            return result;
        }
        usleep(5000);
    }
    kill(proc.pid, SIGKILL);
    wait_driver(proc);
    stopped = true;
    result.status = -1;
    return result;
}

// Logs in as a new user, so the master must be accepting connections: a test that created /refuse
// or /connect_error has to remove it first.
driver_run_t net_driver_t::stop() {
    {
        net_user_t admin(port);
        admin.send("shutdown\r\n");
    }
    return wait_exit();
}

std::string net_driver_t::debug_log() const { return dir.read("lib/log/debug.log"); }

// Looks at the log at least once, even with a timeout of 0. The whole log is searched, so text
// from before the call counts too.
bool net_driver_t::log_has(const std::string &text, int timeout_ms) const {
    int64_t deadline = now_ms() + timeout_ms;
    do {
        if (debug_log().find(text) != std::string::npos) return true;
        usleep(5000);
    } while (now_ms() < deadline);
    return false;
}

// The path must begin with a slash: "/go" becomes lib/go. An empty file is enough, as the master
// tests for file_size >= 0.
void net_driver_t::touch(const std::string &mudlib_path) const { dir.write("lib" + mudlib_path, ""); }

net_client_t::net_client_t(int port, int rcvbuf) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    int one = 1;
    // Small sends leave at once instead of being held back to be joined with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) != 0) ADD_FAILURE() << "connect failed";
}

net_client_t::~net_client_t() { close_now(); }

void net_client_t::close_now() {
    // Setting fd to -1 lets a test close early and the destructor call this again without closing
    // a descriptor number that has been reused.
    if (fd >= 0) close(fd);
    fd = -1;
}

// Repeats until all bytes are accepted, since one send may take just a part. With MSG_NOSIGNAL a
// closed peer gives an error here instead of a SIGPIPE that would end the test program.
void net_client_t::send(const std::string &bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            ADD_FAILURE() << "send failed";
            return;
        }
        done += size_t(n);
    }
}

// Waits up to ms for bytes and appends them to pending; false on timeout,
// close or error.
static bool receive_some(int fd, std::string &pending, int ms) {
    // poll takes a negative timeout as "wait forever", so a deadline that has just passed is
    // turned into 0.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms < 0 ? 0 : ms) <= 0) return false;
    char buf[65536];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending.append(buf, size_t(n));
    return true;
}

std::string net_client_t::read_until(const std::string &marker, int timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        // Pending bytes are searched before receiving. With "a\r\nb> x" pending and the marker ">
        // ", the caller gets "a\r\nb> " and "x" stays for the next call.
        size_t at = pending.find(marker);
        if (at != std::string::npos) {
            std::string got = pending.substr(0, at + marker.size());
            pending.erase(0, at + marker.size());
            return got;
        }
        if (!receive_some(fd, pending, int(deadline - now_ms()))) {
            std::string got = pending;
            pending.clear();
            return got;
        }
    }
}

// A timeout and an error end the loop as a close does, and what has arrived by then is returned.
std::string net_client_t::read_to_close(int timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(deadline - now_ms())) <= 0) break;
        char buf[65536];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        pending.append(buf, size_t(n));
    }
    std::string got = pending;
    pending.clear();
    return got;
}

// Bytes already pending do not count, and bytes that do arrive are kept for the next read. A close
// by the peer counts as quiet.
bool net_client_t::quiet_for(int ms) { return !receive_some(fd, pending, ms); }

net_user_t::net_user_t(int port, int rcvbuf) : net_client_t(port, rcvbuf) {
    std::string welcome = read_until("Welcome\r\n");
    if (welcome != DO_TTYPE_DO_NAWS + "Welcome\r\n") ADD_FAILURE() << "unexpected greeting: " << welcome;
}

// Stops at the first "> ", so a reply with that text in its middle is cut there and the rest stays
// pending.
std::string net_user_t::command(const std::string &line) {
    send(line + "\r\n");
    return read_until("> ");
}
