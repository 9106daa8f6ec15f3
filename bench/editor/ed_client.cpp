// The client of the editor benchmark: one user who edits a large file and
// times each step from sending its line to the prompt that follows.
//   ed_client PORT FILE STEP...
// Each STEP is an editor line; "ed FILE" comes first and "Q" and
// "shutdown" last. Prints "<seconds> <step>" per step.
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

// Answering the driver's negotiation makes it send GA after each prompt.
const std::string WONT_TTYPE = "\xff\xfc\x18";
const std::string GA = "\xff\xf9";
constexpr int DEADLINE_MS = 120000;

int fd;
std::string pending;

void send_line(const std::string &line) {
    std::string text = line + "\r\n";
    if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) != ssize_t(text.size())) {
        perror("send");
        exit(1);
    }
}

// Reads until `marker` has arrived; exits when it does not in time.
void wait_for(const std::string &marker) {
    auto deadline = clock_type::now() + std::chrono::milliseconds(DEADLINE_MS);
    for (;;) {
        size_t at = pending.find(marker);
        if (at != std::string::npos) {
            pending.erase(0, at + marker.size());
            return;
        }
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count());
        pollfd p{fd, POLLIN, 0};
        char buf[65536];
        ssize_t n;
        if (left <= 0 || poll(&p, 1, left) <= 0 || (n = recv(fd, buf, sizeof buf, 0)) <= 0) {
            fprintf(stderr, "ed_client: no \"%s\" in time; got: %.200s\n", marker.c_str(), pending.c_str());
            exit(1);
        }
        pending.append(buf, size_t(n));
    }
}

// Sends a line and times it up to the prompt.
void step(const std::string &line) {
    auto start = clock_type::now();
    send_line(line);
    wait_for(GA);
    double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    printf("%.3f %s\n", seconds, line.c_str());
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: ed_client PORT FILE STEP...\n");
        return 2;
    }
    fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(uint16_t(atoi(argv[1])));
    if (connect(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) != 0) {
        perror("connect");
        return 1;
    }
    wait_for("Welcome\r\n");
    if (send(fd, WONT_TTYPE.data(), WONT_TTYPE.size(), MSG_NOSIGNAL) != ssize_t(WONT_TTYPE.size())) return 1;
    step(std::string("ed ") + argv[2]);
    for (int i = 3; i < argc; i++) step(argv[i]);
    step("Q");
    send_line("shutdown");
    close(fd);
    return 0;
}
