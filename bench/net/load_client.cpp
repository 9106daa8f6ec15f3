// The load of the network benchmark: N clients over loopback, each sending
// a command line and waiting for the reply's final "> " before the next, for
// a fixed time. Prints the commands per second and the 99th-percentile
// round trip of the measured part.
//   load_client PORT CONNECTIONS SECONDS [GREETING]
// With GREETING every client first waits for that text (the driver's
// welcome line) before it starts.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// Kept below the backlog of 128 that echo_server passes to listen.
constexpr int CONNECTS_IN_FLIGHT = 100;
constexpr double WARMUP_SECONDS = 1.0;
const std::string COMMAND = "echo benchmark line\r\n";
const std::string REPLY_END = "> ";

// A client has at most one command outstanding: sent is when it left, and got gathers the bytes
// received since, first of the greeting and later of the reply.
struct client_t {
    int fd = -1;
    bool greeted = false;
    std::string got;
    clock_type::time_point sent;
};

// The connect is non-blocking, so EINPROGRESS is the normal outcome and the returned descriptor
// may not be connected yet; main polls it to find out.
int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    // Without this, Nagle's algorithm could hold back a small command and distort the round trip.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) != 0 && errno != EINPROGRESS) {
        perror("connect");
        exit(1);
    }
    return fd;
}

void send_command(client_t &c) {
    // Taken before send, so the round trip includes the time spent in that call.
    c.sent = clock_type::now();
    if (send(c.fd, COMMAND.data(), COMMAND.size(), MSG_NOSIGNAL) != ssize_t(COMMAND.size())) {
        perror("send");
        exit(1);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: load_client PORT CONNECTIONS SECONDS [GREETING]\n");
        return 2;
    }
    int port = atoi(argv[1]), n = atoi(argv[2]);
    double seconds = atof(argv[3]);
    std::string greeting = argc > 4 ? argv[4] : "";
    rlimit lim;
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);

    std::vector<client_t> clients(static_cast<size_t>(n));
    std::vector<pollfd> fds(static_cast<size_t>(n));
    std::vector<size_t> owner;
    int connected = 0, waiting = 0, ready = 0;
    // Everyone connects (and is greeted) first, a bounded number at a time;
    // a client counts as ready once writable, or once greeted.
    while (ready < n) {
        // waiting counts the clients started but not yet ready, so each one that becomes ready
        // makes room for another connect.
        while (connected < n && waiting < CONNECTS_IN_FLIGHT) {
            clients[size_t(connected++)].fd = connect_to(port);
            waiting++;
        }
        // The poll list is rebuilt from the clients that are not ready, and owner maps a poll
        // index back to its client: with clients 0 and 2 left, owner is {0, 2} and fds[1] belongs
        // to client 2.
        owner.clear();
        for (size_t i = 0; i < size_t(connected); i++) {
            if (clients[i].greeted) continue;
            // A non-blocking connect reports its completion as writable; a greeting has to be
            // read, so then POLLIN is awaited.
            fds[owner.size()] = {clients[i].fd, short(greeting.empty() ? POLLOUT : POLLIN), 0};
            owner.push_back(i);
        }
        poll(fds.data(), nfds_t(owner.size()), 1000);
        for (size_t k = 0; k < owner.size(); k++) {
            if (!fds[k].revents) continue;
            client_t &c = clients[owner[k]];
            if (!greeting.empty()) {
                char buf[4096];
                ssize_t r = recv(c.fd, buf, sizeof buf, 0);
                if (r <= 0) {
                    fprintf(stderr, "load_client: a connection closed before its greeting\n");
                    return 1;
                }
                // The greeting may be split over several reads, so the search runs over everything
                // received so far.
                c.got.append(buf, size_t(r));
                if (c.got.find(greeting) == std::string::npos) continue;
            }
            c.greeted = true;
            waiting--;
            ready++;
        }
    }
    for (client_t &c : clients) {
        c.got.clear();
        send_command(c);
    }

    std::vector<double> rtts;
    long commands = 0;
    // The first commands are sent before this point, so they fall in the warm-up and are not
    // counted.
    clock_type::time_point start = clock_type::now();
    clock_type::time_point measure_from = start + std::chrono::duration_cast<clock_type::duration>(
                                                      std::chrono::duration<double>(WARMUP_SECONDS));
    clock_type::time_point end = measure_from + std::chrono::duration_cast<clock_type::duration>(
                                                    std::chrono::duration<double>(seconds));
    for (int i = 0; i < n; i++) fds[size_t(i)] = {clients[size_t(i)].fd, POLLIN, 0};
    for (;;) {
        clock_type::time_point now = clock_type::now();
        if (now >= end) break;
        // The timeout lets the loop look at the clock even when no reply arrives.
        poll(fds.data(), nfds_t(n), 100);
        for (int i = 0; i < n; i++) {
            if (!(fds[size_t(i)].revents & POLLIN)) continue;
            client_t &c = clients[size_t(i)];
            char buf[4096];
            ssize_t r = recv(c.fd, buf, sizeof buf, 0);
            if (r <= 0) {
                fprintf(stderr, "load_client: a connection closed\n");
                return 1;
            }
            c.got.append(buf, size_t(r));
            // A reply counts as complete when the received text ends in the prompt; until then the
            // pieces are collected.
            if (c.got.size() < REPLY_END.size() ||
                c.got.compare(c.got.size() - REPLY_END.size(), REPLY_END.size(), REPLY_END) != 0)
                continue;
            clock_type::time_point done = clock_type::now();
            // Only commands that both start and finish inside the measured window count, which is
            // why dividing by seconds alone gives the rate. One sent during the warm-up is left
            // out even if its reply comes later.
            if (c.sent >= measure_from && done <= end) {
                commands++;
                rtts.push_back(std::chrono::duration<double, std::milli>(done - c.sent).count());
            }
            c.got.clear();
            send_command(c);
        }
    }
    std::sort(rtts.begin(), rtts.end());
    // With 1000 samples the index is 990, the 991st smallest time. The min keeps the index inside
    // the vector, and no samples at all give 0.
    double p99 = rtts.empty() ? 0 : rtts[std::min(rtts.size() - 1, size_t(double(rtts.size()) * 0.99))];
    // The fields are the number of clients, commands per second and milliseconds.
    printf("%d %.0f %.2f\n", n, double(commands) / seconds, p99);
    for (client_t &c : clients) close(c.fd);
    return 0;
}
