// The address server: a small program that answers the driver's name
// lookups. It listens on one TCP port (loopback unless an address is given),
// reads requests {type 2, length, is-name flag, NUL-terminated text} in the
// driver's byte order, and answers each with one line: "address name\n" for
// an address (name "0" when it has none) or "name address\n" for a name
// (address "0" when it cannot be resolved). Lookups run on a pool of worker
// threads, so one slow lookup never holds up the others; the main thread
// only moves bytes.
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t NAMEBYIP_REQUEST = 2;
// Bytes before a request's text: type, length, flag.
constexpr size_t REQUEST_HEAD = 12;
// Longest text a request may carry (the driver sends at most 87 characters).
constexpr int32_t MAX_REQUEST_TEXT = 1024;
// Longest host name passed to the resolver.
constexpr size_t MAX_HOST_NAME = 253;
constexpr int WORKER_THREADS = 8;
// Lookups waiting for a worker; more are answered as failed at once.
constexpr size_t MAX_QUEUED_LOOKUPS = 4096;
// Unsent answer bytes one client may have; a client that reads no more is dropped.
constexpr size_t MAX_CLIENT_OUTPUT = 1 << 20;
constexpr int LISTEN_BACKLOG = 16;

struct lookup_t {
    uint64_t client;  // id of the client that asked
    bool by_name;
    std::string text;
};

struct answer_t {
    uint64_t client;
    std::string line;
};

// Shared between the main thread and the workers.
std::mutex lock;
std::condition_variable work_ready;
std::deque<lookup_t> lookups;
std::deque<answer_t> answers;
// Written by a worker when an answer is queued; the main thread waits on it.
int wake_pipe[2];

struct client_t {
    int fd;
    std::string in;   // bytes of requests not yet complete
    std::string out;  // answers not yet sent
};

// True for a text the resolver is given: letters, digits, '-', '.' and
// '_', at most MAX_HOST_NAME of them.
bool plausible_host_name(const std::string &name) {
    if (name.empty() || name.size() > MAX_HOST_NAME) return false;
    for (char c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') return false;
    return true;
}

// The answer line for one lookup (runs on a worker thread).
std::string resolve_line(const lookup_t &l) {
    if (l.by_name) {
        std::string address = "0";
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (plausible_host_name(l.text) && getaddrinfo(l.text.c_str(), nullptr, &hints, &found) == 0 && found) {
            char host[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr, host, sizeof host);
            address = host;
        }
        if (found) freeaddrinfo(found);
        return l.text + " " + address + "\n";
    }
    std::string name = "0";
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    if (inet_pton(AF_INET, l.text.c_str(), &sin.sin_addr) == 1) {
        char host[NI_MAXHOST];
        if (getnameinfo(reinterpret_cast<sockaddr *>(&sin), sizeof sin, host, sizeof host, nullptr, 0,
                        NI_NAMEREQD) == 0)
            name = host;
    }
    return l.text + " " + name + "\n";
}

void post_answer(uint64_t client, std::string line) {
    {
        std::lock_guard<std::mutex> g(lock);
        answers.push_back({client, std::move(line)});
    }
    char byte = 0;
    while (write(wake_pipe[1], &byte, 1) == -1 && errno == EINTR) {
    }
}

void worker() {
    for (;;) {
        lookup_t l;
        {
            std::unique_lock<std::mutex> g(lock);
            work_ready.wait(g, [] { return !lookups.empty(); });
            l = std::move(lookups.front());
            lookups.pop_front();
        }
        post_answer(l.client, resolve_line(l));
    }
}

bool set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1;
}

// Queues the lookup of one request, or answers it as failed at once when
// the queue is full. The text has no blank or line feed (the answer is a
// line split at its first blank); other texts are answered as failed.
void queue_lookup(uint64_t id, client_t &c, bool by_name, std::string text) {
    bool answerable = text.find_first_of(" \n") == std::string::npos;
    std::lock_guard<std::mutex> g(lock);
    if (!answerable || lookups.size() >= MAX_QUEUED_LOOKUPS) {
        if (answerable) c.out += text + " 0\n";
        return;
    }
    lookups.push_back({id, by_name, std::move(text)});
    work_ready.notify_one();
}

// Takes every complete request out of c.in. False when the client sent
// something that is no request (it is then dropped).
bool take_requests(uint64_t id, client_t &c) {
    for (;;) {
        if (c.in.size() < REQUEST_HEAD) return true;
        int32_t type, length, is_name;
        memcpy(&type, c.in.data(), 4);
        memcpy(&length, c.in.data() + 4, 4);
        memcpy(&is_name, c.in.data() + 8, 4);
        if (type != NAMEBYIP_REQUEST || length < 5 || length > MAX_REQUEST_TEXT + 4) return false;
        size_t text_bytes = size_t(length - 4);
        if (c.in.size() < REQUEST_HEAD + text_bytes) return true;
        std::string text(c.in.data() + REQUEST_HEAD, text_bytes);
        c.in.erase(0, REQUEST_HEAD + text_bytes);
        if (text.back() != '\0') return false;
        text.resize(strlen(text.c_str()));
        queue_lookup(id, c, is_name != 0, std::move(text));
    }
}

// Sends what c has queued; false when the connection broke.
bool flush_client(client_t &c) {
    while (!c.out.empty()) {
        ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n == -1) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        c.out.erase(0, size_t(n));
    }
    return true;
}

int open_listener(const char *address, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, address, &sin.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) == -1 || listen(fd, LISTEN_BACKLOG) == -1 ||
        !set_nonblocking(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Moves answers from the workers to their clients' output.
void collect_answers(std::map<uint64_t, client_t> &clients) {
    char drain[256];
    while (read(wake_pipe[0], drain, sizeof drain) > 0) {
    }
    std::lock_guard<std::mutex> g(lock);
    for (answer_t &a : answers) {
        auto it = clients.find(a.client);
        if (it != clients.end()) it->second.out += a.line;
    }
    answers.clear();
}

[[noreturn]] void usage() {
    fprintf(stderr, "usage: addr_server port [listen address, default 127.0.0.1]\n");
    exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) usage();
    char *end;
    long port = strtol(argv[1], &end, 10);
    if (*end || port <= 0 || port > 65535) usage();
    signal(SIGPIPE, SIG_IGN);
    int listener = open_listener(argc == 3 ? argv[2] : "127.0.0.1", int(port));
    if (listener == -1) {
        perror("addr_server: listen");
        return 1;
    }
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) == -1) {
        perror("addr_server: pipe");
        return 1;
    }
    for (int i = 0; i < WORKER_THREADS; i++) std::thread(worker).detach();
    printf("addr_server: listening on port %ld\n", port);
    fflush(stdout);

    std::map<uint64_t, client_t> clients;
    uint64_t next_id = 1;
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    for (;;) {
        fds.assign({{listener, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}});
        ids.assign(2, 0);
        for (auto &[id, c] : clients) {
            fds.push_back({c.fd, short(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
            ids.push_back(id);
        }
        if (poll(fds.data(), nfds_t(fds.size()), -1) == -1) {
            if (errno == EINTR) continue;
            perror("addr_server: poll");
            return 1;
        }
        if (fds[0].revents & POLLIN) {
            int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) clients[next_id++] = client_t{fd, "", ""};
        }
        if (fds[1].revents & POLLIN) collect_answers(clients);
        for (size_t k = 2; k < fds.size(); k++) {
            auto it = clients.find(ids[k]);
            if (it == clients.end()) continue;
            client_t &c = it->second;
            bool keep = true;
            if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[4096];
                ssize_t n = recv(c.fd, buf, sizeof buf, 0);
                if (n > 0) {
                    c.in.append(buf, size_t(n));
                    keep = take_requests(ids[k], c);
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    keep = false;
                }
            }
            if (keep) keep = flush_client(c) && c.out.size() <= MAX_CLIENT_OUTPUT;
            if (!keep) {
                close(c.fd);
                clients.erase(it);
            }
        }
        // Answers that came in for clients not polled for writing go out now.
        for (auto &[id, c] : clients) flush_client(c);
    }
}
