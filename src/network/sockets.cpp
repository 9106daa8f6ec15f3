// The LPC socket table and its part of each backend pass: which sockets
// the wait watches, the read and write handlers that turn readiness into
// callbacks, closing, and the status dump. Every callback may close, reuse
// or grow anything, so a record is found again by index and serial after it.
#include "network/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "core/debug_log.h"
#include "core/error.h"
#include "core/rc.h"
#include "core/xalloc.h"
#include "interpreter/apply.h"
#include "interpreter/error_context.h"
#include "interpreter/funptr.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "network/sockets_err.h"
#include "objects/object_hold.h"
#include "scheduler/poll_set.h"
#include "values/buffer.h"
#include "values/object.h"
#include "values/stralloc.h"

lpc_socket_t *lpc_socks;
int max_lpc_socks;

// Serial of the next record taken; never 0, so a stale serial of 0 matches
// nothing.
static unsigned next_serial = 1;

// Frees the callbacks, buffers and reader of record s, which keeps its
// descriptor and state.
static void clear_socket_data(lpc_socket_t *s) {
    free_svalue(&s->read_callback, "socket");
    free_svalue(&s->write_callback, "socket");
    free_svalue(&s->close_callback, "socket");
    s->read_callback = s->write_callback = s->close_callback = const0;
    mud_reader_clear(&s->reader);
    free(s->w_buf);
    s->w_buf = nullptr;
    s->w_off = s->w_len = 0;
}

int find_new_socket() {
    int i = 0;
    while (i < max_lpc_socks && lpc_socks[i].state != CLOSED) i++;
    if (i == max_lpc_socks) {
        max_lpc_socks += LPC_SOCKS_GROWTH;
        lpc_socks = static_cast<lpc_socket_t *>(xrealloc(lpc_socks, sizeof(lpc_socket_t) * size_t(max_lpc_socks)));
        for (int k = i; k < max_lpc_socks; k++) {
            memset(static_cast<void *>(&lpc_socks[k]), 0, sizeof(lpc_socket_t));
            lpc_socks[k].fd = -1;
            lpc_socks[k].poll_index = -1;
        }
    }
    // A closed record holds nothing any more: closing released it all.
    lpc_socket_t *s = &lpc_socks[i];
    memset(static_cast<void *>(s), 0, sizeof(lpc_socket_t));
    s->fd = -1;
    s->poll_index = -1;
    s->read_callback = s->write_callback = s->close_callback = const0;
    s->serial = next_serial++;
    if (!next_serial) next_serial = 1;
    return i;
}

bool socket_still_open(int i, unsigned serial) {
    return i >= 0 && i < max_lpc_socks && lpc_socks[i].serial == serial && lpc_socks[i].state != CLOSED;
}

object_t *get_socket_owner(int i) {
    if (i < 0 || i >= max_lpc_socks || lpc_socks[i].state == CLOSED) return nullptr;
    return lpc_socks[i].owner_ob;
}

bool get_socket_address(int i, char *buf, size_t size, int *port) {
    if (i < 0 || i >= max_lpc_socks || lpc_socks[i].state == CLOSED) return false;
    const sockaddr_in &a = lpc_socks[i].r_addr;
    if (!inet_ntop(AF_INET, &a.sin_addr, buf, socklen_t(size))) return false;
    *port = ntohs(a.sin_port);
    return true;
}

void call_socket_function(const svalue_t *cb, object_t *ob, int num_arg) {
    // The callback may close the socket, which releases cb: the call keeps
    // its own copy, and ob stays readable.
    svalue_t held;
    assign_svalue_no_free(&held, cb);
    object_hold_t hold(ob);
    eval_cost = max_cost;
    if (held.type == T_FUNCTION) {
        safe_call_function_pointer(held.u.fp, num_arg);
    } else if (held.type == T_STRING && held.u.string[0] == '#') {
        pop_n_elems(num_arg);
        run_protected([] { error("Illegal function name.\n"); });
    } else if (held.type == T_STRING) {
        safe_apply(held.u.string, ob, num_arg, ORIGIN_DRIVER);
    } else {
        pop_n_elems(num_arg);
    }
    free_svalue(&held, "socket callback");
}

void call_socket_callback(int i, svalue_t *cb, int num_arg) { call_socket_function(cb, lpc_socks[i].owner_ob, num_arg); }

// Closes the descriptor, retrying when a signal interrupts the close.
static void close_descriptor(int fd) {
    while (close(fd) == -1 && errno == EINTR) {
    }
}

int socket_close(int i, int flags) {
    if (i < 0 || i >= max_lpc_socks) return EEFDRANGE;
    lpc_socket_t *s = &lpc_socks[i];
    if (s->state == CLOSED || (s->state == CLOSING && !(flags & SC_FINAL_CLOSE))) return EEBADF;
    if (!(flags & SC_FORCE) && current_object != s->owner_ob) return EESECURITY;
    if (flags & SC_DO_CALLBACK) {
        unsigned serial = s->serial;
        check_stack_room(1);
        push_number(i);
        call_socket_callback(i, &s->close_callback, 1);
        // The callback may have closed the socket itself.
        if (!socket_still_open(i, serial)) return 1;
        s = &lpc_socks[i];
    }
    free_svalue(&s->read_callback, "socket_close");
    free_svalue(&s->write_callback, "socket_close");
    free_svalue(&s->close_callback, "socket_close");
    s->read_callback = s->write_callback = s->close_callback = const0;
    if (s->flags & S_BLOCKED) {
        // Pending data is written first; the close ends when it is gone.
        s->state = CLOSING;
        return 1;
    }
    close_descriptor(s->fd);
    s->fd = -1;
    s->state = CLOSED;
    clear_socket_data(s);
    return 1;
}

void close_referencing_sockets(object_t *ob) {
    for (int i = 0; i < max_lpc_socks; i++) {
        const lpc_socket_t &s = lpc_socks[i];
        if (s.owner_ob == ob && s.state != CLOSED && s.state != CLOSING) socket_close(i, SC_FORCE);
    }
}

void close_all_lpc_sockets() {
    for (int i = 0; i < max_lpc_socks; i++)
        if (lpc_socks[i].state != CLOSED && lpc_socks[i].fd >= 0) close_descriptor(lpc_socks[i].fd);
}

// Whether the wait should report socket s readable. Unbound sockets and
// bound stream sockets that do not listen are left out: the kernel reports
// them readable, and they are not ready for anything yet.
static bool wants_read(const lpc_socket_t &s) {
    switch (s.state) {
    case BOUND:
        return s.mode == DATAGRAM;
    case LISTEN:
        return !(s.flags & S_WACCEPT);
    case DATA_XFER:
        return true;
    default:
        return false;
    }
}

void make_socket_selectmasks() {
    for (int i = 0; i < max_lpc_socks; i++) {
        lpc_socket_t &s = lpc_socks[i];
        s.poll_index = -1;
        if (s.state == CLOSED) continue;
        short events = 0;
        if (wants_read(s)) events |= POLLIN;
        if (s.flags & S_BLOCKED) events |= POLLOUT;
        if (events) s.poll_index = add_poll_fd(s.fd, events);
    }
}

void process_socket_io() {
    for (int i = 0; i < max_lpc_socks; i++) {
        lpc_socket_t *s = &lpc_socks[i];
        if (s->poll_index < 0 || s->state == CLOSED) continue;
        short revents = poll_revents(s->poll_index);
        s->poll_index = -1;
        unsigned serial = s->serial;
        if ((revents & (POLLIN | POLLHUP | POLLERR)) && wants_read(*s)) socket_read_select_handler(i);
        if (!socket_still_open(i, serial)) continue;
        s = &lpc_socks[i];
        if ((revents & (POLLOUT | POLLHUP | POLLERR)) && (s->flags & S_BLOCKED)) socket_write_select_handler(i);
    }
}

// "address port" of a socket address.
static std::string address_text(const sockaddr_in &a) {
    char host[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
    return std::string(host) + " " + std::to_string(ntohs(a.sin_port));
}

// Pushes received bytes as a buffer for a binary socket, else as a string
// cut at the first NUL.
static void push_received(const lpc_socket_t &s, const char *bytes, size_t n) {
    if (s.flags & S_BINARY) {
        buffer_t *b = allocate_buffer(int(n));
        memcpy(b->item, bytes, n);
        push_refed_buffer(b);
    } else {
        push_malloced_string(int_string_copy_n(bytes, strnlen(bytes, n)));
    }
}

// A read that failed with errno (or found the peer gone when n is 0) closes
// the socket with its close callback, unless it only would have blocked.
static void read_failed(int i, ssize_t n) {
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    socket_close(i, SC_FORCE | SC_DO_CALLBACK);
}

static void read_datagram(int i) {
    lpc_socket_t *s = &lpc_socks[i];
    char bytes[SOCKET_READ_SIZE + 1];
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    ssize_t n = recvfrom(s->fd, bytes, SOCKET_READ_SIZE, 0, reinterpret_cast<sockaddr *>(&from), &from_len);
    if (n < 0) {
        // An earlier send to a closed port comes back as ECONNREFUSED.
        if (errno != ECONNREFUSED) read_failed(i, n);
        return;
    }
    // An empty datagram is a message like any other, not a close.
    check_stack_room(3);
    push_number(i);
    push_received(*s, bytes, size_t(n));
    copy_and_push_string(address_text(from).c_str());
    call_socket_callback(i, &s->read_callback, 3);
}

static void read_stream(int i) {
    lpc_socket_t *s = &lpc_socks[i];
    char bytes[SOCKET_READ_SIZE + 1];
    ssize_t n = recv(s->fd, bytes, SOCKET_READ_SIZE, 0);
    if (n <= 0) {
        read_failed(i, n);
        return;
    }
    check_stack_room(2);
    push_number(i);
    push_received(*s, bytes, size_t(n));
    call_socket_callback(i, &s->read_callback, 2);
}

// Collects the header, then the body, of the next message, reading only
// what the message still needs; a complete message goes to the read
// callback as one value.
static void read_mud(int i) {
    lpc_socket_t *s = &lpc_socks[i];
    uint32_t max_len = uint32_t(config_int[MAX_BYTE_TRANSFER] > 0 ? config_int[MAX_BYTE_TRANSFER] : 0);
    for (;;) {
        size_t want;
        char *into = mud_reader_want(&s->reader, &want);
        ssize_t n = recv(s->fd, into, want, 0);
        if (n <= 0) {
            read_failed(i, n);
            return;
        }
        switch (mud_reader_got(&s->reader, size_t(n), max_len)) {
        case MUD_BAD_LENGTH:
            socket_close(i, SC_FORCE | SC_DO_CALLBACK);
            return;
        case MUD_NEED_MORE:
            // A short read emptied the socket; a whole header goes on to the body.
            if (size_t(n) < want) return;
            continue;
        case MUD_MESSAGE: {
            svalue_t value;
            mud_reader_take(&s->reader, &value);
            check_stack_room(2);
            push_number(i);
            *push_slot(value.type, value.subtype) = value;
            call_socket_callback(i, &s->read_callback, 2);
            return;
        }
        }
    }
}

void socket_read_select_handler(int i) {
    lpc_socket_t *s = &lpc_socks[i];
    switch (s->state) {
    case BOUND:
        if (s->mode == DATAGRAM) read_datagram(i);
        return;
    case LISTEN:
        s->flags |= S_WACCEPT;
        check_stack_room(1);
        push_number(i);
        call_socket_callback(i, &s->read_callback, 1);
        return;
    case DATA_XFER:
        if (s->mode == MUD)
            read_mud(i);
        else
            read_stream(i);
        return;
    default:
        return;
    }
}

void socket_write_select_handler(int i) {
    lpc_socket_t *s = &lpc_socks[i];
    if (!(s->flags & S_BLOCKED)) return;
    if (s->w_buf) {
        ssize_t n = send(s->fd, s->w_buf + s->w_off, size_t(s->w_len), MSG_NOSIGNAL);
        if (n == -1) {
            bool retry = errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
            if (s->state == CLOSING && !retry) {
                s->flags &= ~S_BLOCKED;
                socket_close(i, SC_FORCE | SC_FINAL_CLOSE);
            }
            return;
        }
        s->w_off += int(n);
        s->w_len -= int(n);
        if (s->w_len > 0) return;
        free(s->w_buf);
        s->w_buf = nullptr;
        s->w_off = s->w_len = 0;
    }
    s->flags &= ~S_BLOCKED;
    if (s->state == CLOSING) {
        socket_close(i, SC_FORCE | SC_FINAL_CLOSE);
        return;
    }
    check_stack_room(1);
    push_number(i);
    call_socket_callback(i, &s->write_callback, 1);
}

static const char *state_text(int state) {
    switch (state) {
    case CLOSING: return " CLOSING ";
    case CLOSED: return "  CLOSED ";
    case UNBOUND: return " UNBOUND ";
    case BOUND: return "  BOUND  ";
    case LISTEN: return " LISTEN  ";
    case DATA_XFER: return "DATA_XFER";
    default: return "    ??    ";
    }
}

static const char *mode_text(int mode) {
    switch (mode) {
    case MUD: return "   MUD  ";
    case STREAM: return " STREAM ";
    case DATAGRAM: return "DATAGRAM";
    default: return "   ??   ";
    }
}

// "address.port" with "*" for a zero address or port.
static std::string dump_address(const sockaddr_in &a) {
    std::string text = "*";
    if (a.sin_addr.s_addr) {
        char host[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
        text = host;
    }
    text += ".";
    text += a.sin_port ? std::to_string(ntohs(a.sin_port)) : "*";
    return text;
}

char *socket_status_text() {
    std::string out = "Fd    State      Mode       Local Address          Remote Address\n"
                      "--  ---------  --------  ---------------------  ---------------------\n";
    for (int i = 0; i < max_lpc_socks; i++) {
        const lpc_socket_t &s = lpc_socks[i];
        char line[160];
        snprintf(line, sizeof line, "%2d  %s  %s  %-21s  %-21s\n", i, state_text(s.state), mode_text(s.mode),
                 dump_address(s.l_addr).c_str(), dump_address(s.r_addr).c_str());
        out += line;
    }
    return int_string_copy_n(out.data(), out.size());
}
