// The address-server client. Requests are small binary records; answers
// are text lines, gathered in a buffer and handled one complete line at a
// time. A lost server is dropped, its pending requests answered with 0, and
// connected to again (without blocking) when a later lookup needs it.
#include "network/addr_server.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/debug_log.h"
#include "core/process.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "network/interactive.h"
#include "objects/object_hold.h"
#include "scheduler/poll_set.h"
#include "values/object.h"
#include "values/stralloc.h"

int addr_server_fd = -1;

// Longest answer line kept; a longer one is dropped up to its line feed.
constexpr size_t ANSWER_BUFFER_SIZE = 1024;
// Seconds between attempts to reach a server that could not be reached.
constexpr long ADDR_SERVER_RETRY_SECONDS = 30;
// Room for the local host name and its NUL.
constexpr size_t HOST_NAME_SIZE = 40;

struct ipentry_t {
    in_addr_t addr;  // network order
    char *name;      // shared string, or null for a free entry
};
static ipentry_t iptable[IPSIZE];
static int ipcur;

struct ipnumberentry_t {
    char *key;        // shared string: the name or address asked about; null when free
    char *call_back;  // shared string: the function called in ob_to_call
    object_t *ob_to_call;  // one reference
};
static ipnumberentry_t ipnumbertable[IPSIZE];

// Where the server is, once start-up found its address.
static bool have_server_address;
static sockaddr_in server_address;
// A connection being made without blocking, or -1.
static int connecting_fd = -1;
// current_time from which a new connection may be tried.
static long next_retry;
static int poll_index = -1;

static char answer_buf[ANSWER_BUFFER_SIZE];
static size_t answer_len;
// Set while the rest of an over-long line is skipped.
static bool skipping_line;

static bool set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1;
}

static std::string server_host_text() {
    char host[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &server_address.sin_addr, host, sizeof host);
    return host;
}

static void connected(int fd) {
    addr_server_fd = fd;
    answer_len = 0;
    skipping_line = false;
    debug_message("Connected to address server on %s port %d\n", server_host_text().c_str(),
                  ntohs(server_address.sin_port));
}

static void connect_failed(int fd, int err) {
    close(fd);
    if (err == ECONNREFUSED) {
        debug_message("Connection to address server (%s %d) refused.\n", server_host_text().c_str(),
                      ntohs(server_address.sin_port));
    } else {
        errno = err;
        debug_perror("init_addr_server: connect", nullptr);
    }
}

// Opens a connection to the known server address; with `wait` the connect
// blocks (start-up), else it is finished by the descriptor wait. Should it
// fail, the next attempt waits ADDR_SERVER_RETRY_SECONDS.
static void open_connection(bool wait) {
    next_retry = long(current_time) + ADDR_SERVER_RETRY_SECONDS;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd == -1) {
        debug_perror("init_addr_server: socket", nullptr);
        return;
    }
    int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == -1) {
        debug_perror("init_addr_server: setsockopt", nullptr);
        close(fd);
        return;
    }
    if (!wait && !set_nonblocking(fd)) {
        debug_perror("init_addr_server: set_socket_nonblocking 1", nullptr);
        close(fd);
        return;
    }
    if (connect(fd, reinterpret_cast<sockaddr *>(&server_address), sizeof server_address) == -1) {
        if (!wait && errno == EINPROGRESS) {
            connecting_fd = fd;
            return;
        }
        connect_failed(fd, errno);
        return;
    }
    if (wait && !set_nonblocking(fd)) debug_perror("init_addr_server: set_socket_nonblocking 1", nullptr);
    connected(fd);
}

void init_addr_server(const char *host, int port) {
    server_address = sockaddr_in{};
    server_address.sin_family = AF_INET;
    server_address.sin_port = htons(uint16_t(port));
    if (!(isdigit(static_cast<unsigned char>(host[0])) && inet_pton(AF_INET, host, &server_address.sin_addr) == 1)) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
            debug_perror("init_addr_server: gethostbyname", nullptr);
            return;
        }
        server_address.sin_addr = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    have_server_address = true;
    open_connection(true);
}

// Starts a new connection when there is none and the last attempt is long
// enough ago. True when a connection is there now.
static bool addr_server_ready() {
    if (addr_server_fd >= 0) return true;
    if (have_server_address && connecting_fd < 0 && long(current_time) >= next_retry) open_connection(false);
    return addr_server_fd >= 0;
}

// Calls fun(first, second, number) in ob, or fun(first, second) when number
// is 0, with errors caught and a fresh budget; a null text is passed as
// undefined.
static void call_resolve_callback(const char *fun, object_t *ob, const char *first, const char *second,
                                  int number) {
    check_stack_room(3);
    if (first) copy_and_push_string(first);
    else push_undefined();
    if (second) copy_and_push_string(second);
    else push_undefined();
    if (number) push_number(number);
    eval_cost = max_cost;
    safe_apply(fun, ob, number ? 3 : 2, ORIGIN_DRIVER);
}

static void free_pending(ipnumberentry_t *e) {
    free_string(e->key);
    free_string(e->call_back);
    free_object(e->ob_to_call, "resolve");
    *e = ipnumberentry_t{};
}

// True for a text that asks for a name's address rather than an address's
// name.
static bool is_host_name(const char *text) { return !isdigit(static_cast<unsigned char>(text[0])); }

// Answers pending request `index` with name and address (null: unknown) and
// frees its entry before the callback runs.
static void answer_pending(int index, const char *name, const char *address) {
    ipnumberentry_t e = ipnumbertable[index];
    ipnumbertable[index] = ipnumberentry_t{};
    if (!(e.ob_to_call->flags & O_DESTRUCTED)) call_resolve_callback(e.call_back, e.ob_to_call, name, address, index + 1);
    free_pending(&e);
}

// Drops the connection and answers every pending request with 0; a new
// connection may be tried at once.
static void drop_addr_server() {
    if (addr_server_fd >= 0) close(addr_server_fd);
    addr_server_fd = -1;
    answer_len = 0;
    skipping_line = false;
    next_retry = long(current_time);
    for (int i = 0; i < IPSIZE; i++) {
        if (!ipnumbertable[i].key) continue;
        std::string key = ipnumbertable[i].key;
        bool name = is_host_name(key.c_str());
        answer_pending(i, name ? key.c_str() : nullptr, name ? nullptr : key.c_str());
    }
}

// Sends a request for text; false (the connection dropped when it broke)
// when it did not go out whole.
static bool send_request(const char *text, int is_name) {
    size_t len = strlen(text);
    int32_t head[3] = {NAMEBYIP_REQUEST, int32_t(len + 1 + sizeof(int32_t)), is_name};
    std::string request(reinterpret_cast<const char *>(head), sizeof head);
    request.append(text, len + 1);
    ssize_t n = send(addr_server_fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (n == ssize_t(request.size())) return true;
    if (n >= 0 || errno == EBADF || errno == EPIPE || errno == ECONNRESET) {
        // A request cut short would garble every later one.
        debug_message("Address server has closed connection.\n");
        drop_addr_server();
    } else {
        debug_perror("query_addr_name: write", nullptr);
    }
    return false;
}

void query_addr_name(object_t *ob) {
    if (!ob->interactive || !addr_server_ready()) return;
    char host[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &ob->interactive->addr.sin_addr, host, sizeof host);
    send_request(host, 0);
}

int query_addr_number(const char *text, const char *callback) {
    int slot = -1;
    for (int i = 0; i < IPSIZE && slot < 0; i++)
        if (!ipnumbertable[i].key) slot = i;
    if (slot >= 0 && strlen(text) <= size_t(ADDR_REQUEST_TEXT_MAX) && addr_server_ready() &&
        send_request(text, is_host_name(text))) {
        ipnumberentry_t &e = ipnumbertable[slot];
        e.key = make_shared_string(text);
        e.call_back = make_shared_string(callback);
        e.ob_to_call = current_object;
        add_ref(current_object, "resolve");
        return slot + 1;
    }
    object_hold_t hold(current_object);
    call_resolve_callback(callback, current_object, text, nullptr, 0);
    return 0;
}

// Puts address -> name into the cache unless the address is there already.
static void add_ip_entry(in_addr_t addr, const char *name) {
    for (const ipentry_t &e : iptable)
        if (e.name && e.addr == addr) return;
    ipentry_t &e = iptable[ipcur];
    if (e.name) free_string(e.name);
    e.addr = addr;
    e.name = make_shared_string(name);
    ipcur = (ipcur + 1) % IPSIZE;
}

// One answer line without its line feed: "address name" or "name address",
// "0" standing for what is not known.
static void handle_answer(const std::string &line) {
    size_t blank = line.find(' ');
    if (blank == std::string::npos) return;
    std::string first = line.substr(0, blank), rest = line.substr(blank + 1);
    bool by_address = !is_host_name(first.c_str());
    if (by_address) {
        in_addr addr;
        if (inet_pton(AF_INET, first.c_str(), &addr) != 1) return;
        if (rest != "0") add_ip_entry(addr.s_addr, rest.c_str());
    }
    for (int i = 0; i < IPSIZE; i++) {
        ipnumberentry_t &e = ipnumbertable[i];
        if (e.key && (e.ob_to_call->flags & O_DESTRUCTED)) free_pending(&e);
    }
    // The requests answered are those pending now; a callback that asks
    // again waits for an answer of its own.
    bool matching[IPSIZE];
    for (int i = 0; i < IPSIZE; i++) matching[i] = ipnumbertable[i].key && first == ipnumbertable[i].key;
    const char *name = by_address ? rest.c_str() : first.c_str();
    const char *address = by_address ? first.c_str() : rest.c_str();
    if (!strcmp(name, "0")) name = nullptr;
    if (!strcmp(address, "0")) address = nullptr;
    for (int i = 0; i < IPSIZE; i++)
        if (matching[i] && ipnumbertable[i].key) answer_pending(i, name, address);
}

void hname_handler() {
    ssize_t n = read(addr_server_fd, answer_buf + answer_len, ANSWER_BUFFER_SIZE - answer_len);
    if (n == 0) {
        debug_message("hname_handler: closing address server connection.\n");
        drop_addr_server();
        return;
    }
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        debug_message("hname_handler: read on fd %d\n", addr_server_fd);
        debug_perror("hname_handler: read", nullptr);
        drop_addr_server();
        return;
    }
    // Complete lines are taken out before any callback runs: a callback may
    // drop the connection, which empties the buffer.
    size_t end = answer_len + size_t(n), start = 0;
    std::vector<std::string> lines;
    while (const void *found = memchr(answer_buf + start, '\n', end - start)) {
        size_t nl = size_t(static_cast<const char *>(found) - answer_buf);
        if (skipping_line)
            skipping_line = false;
        else
            lines.emplace_back(answer_buf + start, nl - start);
        start = nl + 1;
    }
    answer_len = end - start;
    memmove(answer_buf, answer_buf + start, answer_len);
    if (skipping_line || answer_len == ANSWER_BUFFER_SIZE) {
        answer_len = 0;
        skipping_line = true;
    }
    for (const std::string &line : lines) handle_answer(line);
}

void make_addr_server_selectmask() {
    poll_index = -1;
    if (connecting_fd >= 0)
        poll_index = add_poll_fd(connecting_fd, POLLOUT);
    else if (addr_server_fd >= 0)
        poll_index = add_poll_fd(addr_server_fd, POLLIN);
}

// A connection made without blocking has finished, one way or the other.
static void finish_connect() {
    int fd = connecting_fd, err = 0;
    connecting_fd = -1;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == -1) err = errno;
    if (err) {
        connect_failed(fd, err);
        return;
    }
    connected(fd);
}

void process_addr_server_io() {
    if (poll_index < 0) return;
    short revents = poll_revents(poll_index);
    poll_index = -1;
    if (!revents) return;
    if (connecting_fd >= 0)
        finish_connect();
    else if (addr_server_fd >= 0)
        hname_handler();
}

const char *query_ip_cached_name(in_addr addr) {
    for (const ipentry_t &e : iptable)
        if (e.name && e.addr == addr.s_addr) return e.name;
    return nullptr;
}

const char *query_ip_name(object_t *ob) {
    if (!ob || !ob->interactive) return nullptr;
    in_addr addr = ob->interactive->addr.sin_addr;
    if (const char *name = query_ip_cached_name(addr)) return name;
    static char dotted[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &addr, dotted, sizeof dotted);
    return dotted;
}

const char *query_host_name() {
    static char name[HOST_NAME_SIZE];
    if (!name[0]) {
        if (gethostname(name, sizeof name) == -1) return nullptr;
        name[HOST_NAME_SIZE - 1] = '\0';
    }
    return name;
}
