// The LPC socket operations: create, bind, listen, accept, connect, write,
// close, release and acquire. The master's valid_socket runs LPC code, so
// every check of the record that follows it reads the table again.
#include "network/sockets_ops.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "core/debug_log.h"
#include "core/xalloc.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "network/addr_server.h"
#include "network/sockets.h"
#include "network/sockets_err.h"
#include "objects/master.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/object.h"
#include "values/stralloc.h"

// Pending connections a listening socket keeps.
constexpr int SOCKET_LISTEN_BACKLOG = 5;
// What valid_socket is told for a socket without an address.
constexpr const char *NO_ADDRESS = "N/A";

// Reads the present flags first and adds O_NONBLOCK to them, because F_SETFL replaces the whole
// set. A failure of either fcntl call gives false.
static bool set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1;
}

// Stores callback cb (a name, a function pointer or anything else as 0) in
// slot, releasing what the slot held.
static void set_callback(svalue_t *slot, const svalue_t *cb) {
    // The new value is built completely, with its own reference, before the slot is freed. Were cb
    // to point at the slot itself, freeing first could destroy the string or function about to be
    // stored.
    svalue_t v = const0;
    if (cb && cb->type == T_STRING) {
        v.type = T_STRING;
        v.subtype = STRING_SHARED;
        v.u.string = make_shared_string(cb->u.string);
    } else if (cb && cb->type == T_FUNCTION) {
        assign_svalue_no_free(&v, cb);
    }
    free_svalue(slot, "socket callback");
    *slot = v;
}

// The master's valid_socket(current object, op, ({ fd, owner, address,
// port })). fd -1 describes a socket yet to be created.
static bool valid_socket(const char *op, int fd, object_t *owner, const char *address, int port) {
    array_t *info = allocate_array(4);
    info->item[0] = make_int_svalue(fd);
    // A destructed owner is not handed to LPC code; element 1 then stays as allocate_array left
    // it.
    if (owner && !(owner->flags & O_DESTRUCTED)) {
        info->item[1].type = T_OBJECT;
        info->item[1].u.ob = owner;
        // The array holds its own reference to the owner, so one is added here to balance the
        // release when the array is freed.
        add_ref(owner, "valid_socket");
    }
    info->item[2].type = T_STRING;
    info->item[2].subtype = STRING_MALLOCED;
    info->item[2].u.string = int_string_copy(address);
    info->item[3] = make_int_svalue(port);
    check_stack_room(3);
    push_object(current_object);
    copy_and_push_string(op);
    push_refed_array(info);
    return master_allows(apply_master_ob("valid_socket", 3), false);
}

// Parses "a.b.c.d port" into addr; false when the text is no such address.
static bool parse_address(const char *text, sockaddr_in *addr) {
    const char *blank = strchr(text, ' ');
    if (!blank) return false;
    std::string host(text, size_t(blank - text));
    char *end;
    errno = 0;
    long port = strtol(blank + 1, &end, 10);
    // Refuses a port without digits, text after the number ("80x"), overflow reported through
    // errno, and values outside 0 to 65535.
    if (end == blank + 1 || *end || errno || port < 0 || port > 65535) return false;
    *addr = sockaddr_in{};
    addr->sin_family = AF_INET;
    addr->sin_port = htons(uint16_t(port));
    // inet_pton takes numeric addresses only, so a host name fails here and no lookup is ever
    // started.
    return inet_pton(AF_INET, host.c_str(), &addr->sin_addr) == 1;
}

// Range and state checks, valid_socket for op (told `target` instead of
// the remote address when given and the socket has none), then the owner
// check unless `any_owner`. 0 when all pass, else the error code.
static int check_socket(int fd, const char *op, bool any_owner, const sockaddr_in *target = nullptr) {
    // The range check has to come first, as fd is an LPC-supplied index into lpc_socks and not a
    // system descriptor.
    if (fd < 0 || fd >= max_lpc_socks) return EEFDRANGE;
    lpc_socket_t *s = &lpc_socks[fd];
    if (s->state == CLOSED || s->state == CLOSING) return EEBADF;
    // Remembered because the LPC code run by valid_socket can close this socket and let the slot
    // be used for another one; the index alone would not show that.
    unsigned serial = s->serial;
    // This may refer into the table, so the host text and port are taken from it before the master
    // runs. Neither `shown` nor `s` may be used after that call.
    const sockaddr_in &shown = target && !s->r_addr.sin_addr.s_addr ? *target : s->r_addr;
    char host[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &shown.sin_addr, host, sizeof host);
    if (!valid_socket(op, fd, s->owner_ob, host, ntohs(shown.sin_port))) return EESECURITY;
    if (!socket_still_open(fd, serial) || lpc_socks[fd].state == CLOSING) return EEBADF;
    // Only socket_acquire passes any_owner, since its caller does not own the socket yet; it
    // compares release_ob instead.
    if (!any_owner && lpc_socks[fd].owner_ob != current_object) return EESECURITY;
    return 0;
}

// Makes ob the owner of socket record s.
static void take_ownership(lpc_socket_t *s, object_t *ob) {
    // No reference to ob is taken here, and the flag of a previous owner is left as it is.
    s->owner_ob = ob;
    ob->flags |= O_EFUN_SOCKET;
}

// Returns an index into lpc_socks. Permission is asked before the mode is looked at, so a refused
// caller gets EESECURITY even for an unknown mode.
int socket_create(int mode, const svalue_t *read_callback, const svalue_t *close_callback) {
    if (!valid_socket("create", -1, current_object, NO_ADDRESS, -1)) return EESECURITY;
    int flags = 0;
    switch (mode) {
    case MUD:
    case STREAM:
    case DATAGRAM:
        break;
    // The binary modes are folded into their base mode plus S_BINARY, so later code has just MUD,
    // STREAM and DATAGRAM to tell apart.
    case STREAM_BINARY:
        mode = STREAM;
        flags = S_BINARY;
        break;
    case DATAGRAM_BINARY:
        mode = DATAGRAM;
        flags = S_BINARY;
        break;
    default:
        return EEMODENOTSUPP;
    }
    int fd = socket(AF_INET, mode == DATAGRAM ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (fd == -1) {
        debug_perror("socket_create: socket", nullptr);
        return EESOCKET;
    }
    int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == -1) {
        debug_perror("socket_create: setsockopt", nullptr);
        // No table record knows the descriptor yet, so each failure after socket() must close it
        // here or it would leak.
        close(fd);
        return EESETSOCKOPT;
    }
    if (!set_nonblocking(fd)) {
        debug_perror("socket_create: set_socket_nonblocking", nullptr);
        close(fd);
        return EENONBLOCK;
    }
    // A slot is taken only after the last step that can fail, so the error returns above have no
    // record to undo.
    int i = find_new_socket();
    lpc_socket_t *s = &lpc_socks[i];
    s->fd = fd;
    s->flags = flags;
    s->mode = mode;
    s->state = UNBOUND;
    set_callback(&s->read_callback, read_callback);
    // A close callback given for a datagram socket is ignored.
    if (mode != DATAGRAM) set_callback(&s->close_callback, close_callback);
    take_ownership(s, current_object);
    return i;
}

int socket_bind(int fd, int port) {
    if (int e = check_socket(fd, "bind", false)) return e;
    lpc_socket_t *s = &lpc_socks[fd];
    if (s->state != UNBOUND) return EEISBOUND;
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system choose a free port; getsockname below then finds out which one it
    // was.
    sin.sin_port = htons(uint16_t(port));
    if (bind(s->fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) == -1) {
        // A port in use is an ordinary result for the caller, so it is returned without a debug
        // log entry.
        if (errno == EADDRINUSE) return EEADDRINUSE;
        debug_perror("socket_bind: bind", nullptr);
        return EEBIND;
    }
    socklen_t len = sizeof sin;
    if (getsockname(s->fd, reinterpret_cast<sockaddr *>(&sin), &len) == -1) {
        debug_perror("socket_bind: getsockname", nullptr);
        return EEGETSOCKNAME;
    }
    s->l_addr = sin;
    s->state = BOUND;
    return 1;
}

int socket_listen(int fd, const svalue_t *read_callback) {
    if (int e = check_socket(fd, "listen", false)) return e;
    lpc_socket_t *s = &lpc_socks[fd];
    if (s->mode == DATAGRAM) return EEMODENOTSUPP;
    if (s->state == UNBOUND) return EENOADDR;
    // A socket that is already listening ends here too and gets EEISCONN.
    if (s->state != BOUND) return EEISCONN;
    if (listen(s->fd, SOCKET_LISTEN_BACKLOG) == -1) {
        debug_perror("socket_listen: listen", nullptr);
        return EELISTEN;
    }
    s->state = LISTEN;
    set_callback(&s->read_callback, read_callback);
    take_ownership(s, current_object);
    return 1;
}

// True when a zero-timeout wait finds fd writable.
static bool writable_now(int fd) {
    pollfd p{fd, POLLOUT, 0};
    // An error event without POLLOUT counts as not writable.
    return poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
}

int socket_accept(int fd, const svalue_t *read_callback, const svalue_t *write_callback) {
    if (int e = check_socket(fd, "accept", false)) return e;
    lpc_socket_t *listener = &lpc_socks[fd];
    if (listener->mode == DATAGRAM) return EEMODENOTSUPP;
    if (listener->state != LISTEN) return EENOTLISTN;
    // Cleared before the attempt, so it is also clear when accept fails or finds no connection
    // waiting.
    listener->flags &= ~S_WACCEPT;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // SOCK_NONBLOCK makes the new descriptor nonblocking at once, so no separate set_nonblocking
    // call that could fail is needed.
    int new_fd = accept4(listener->fd, reinterpret_cast<sockaddr *>(&addr), &len, SOCK_NONBLOCK);
    if (new_fd == -1) {
        if (errno == EINTR) return EEINTR;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return EEWOULDBLOCK;
        debug_perror("socket_accept: accept", nullptr);
        return EEACCEPT;
    }
    int i = find_new_socket();
    // The table may have moved.
    listener = &lpc_socks[fd];
    lpc_socket_t *s = &lpc_socks[i];
    s->fd = new_fd;
    // Only S_BINARY is inherited; the listener's other flags describe its own state and must not
    // carry over.
    s->flags = listener->flags & S_BINARY;
    if (!writable_now(new_fd)) s->flags |= S_BLOCKED;
    s->mode = listener->mode;
    s->state = DATA_XFER;
    s->l_addr = listener->l_addr;
    s->r_addr = addr;
    // The name comes from the address server's cache: a lookup here would
    // stop the whole driver for as long as the peer's name server likes.
    if (const char *name = query_ip_cached_name(addr.sin_addr)) {
        // strncpy writes no terminator when the name fills the space, hence the explicit NUL after
        // it.
        strncpy(s->name, name, SOCKET_NAME_SIZE - 1);
        s->name[SOCKET_NAME_SIZE - 1] = '\0';
    }
    take_ownership(s, current_object);
    set_callback(&s->read_callback, read_callback);
    set_callback(&s->write_callback, write_callback);
    // The efun has no close callback argument, so the connection gets the listener's, with a
    // reference of its own.
    set_callback(&s->close_callback, &listener->close_callback);
    return i;
}

int socket_connect(int fd, const char *address, const svalue_t *read_callback, const svalue_t *write_callback) {
    sockaddr_in target{};
    // Parsed early so that valid_socket can be told the target, but a bad address is reported only
    // after the permission, mode and state checks.
    bool parsed = parse_address(address, &target);
    if (int e = check_socket(fd, "connect", false, parsed ? &target : nullptr)) return e;
    lpc_socket_t *s = &lpc_socks[fd];
    if (s->mode == DATAGRAM) return EEMODENOTSUPP;
    if (s->state == LISTEN) return EEISLISTEN;
    if (s->state == DATA_XFER) return EEISCONN;
    if (!parsed) return EEBADADDR;
    // Callbacks and owner are set before connecting, so they stay changed when connect fails.
    set_callback(&s->read_callback, read_callback);
    set_callback(&s->write_callback, write_callback);
    take_ownership(s, current_object);
    if (connect(s->fd, reinterpret_cast<sockaddr *>(&target), sizeof target) == -1) {
        switch (errno) {
        case EINTR:
            return EEINTR;
        case EADDRINUSE:
            return EEADDRINUSE;
        case ECONNREFUSED:
            return EECONNREFUSED;
        case EALREADY:
            return EEALREADY;
        // The usual outcome on a nonblocking socket: the handshake goes on in the background and
        // counts as success here.
        case EINPROGRESS:
            break;
        default:
            debug_perror("socket_connect: connect", nullptr);
            return EECONNECT;
        }
    }
    s->r_addr = target;
    // The state says DATA_XFER before the handshake is known to be done; until S_BLOCKED is
    // cleared, socket_write answers EEALREADY.
    s->state = DATA_XFER;
    // The write callback announces the completed connection.
    s->flags |= S_BLOCKED;
    return 1;
}

// The bytes of a STREAM-mode write: a string without its NUL, a buffer's
// bytes, or 4 bytes per array element (the 32-bit value of an integer or
// float in host order, 0 for anything else). False for other types.
static bool stream_bytes(const svalue_t *data, std::string *out) {
    switch (data->type) {
    case T_STRING:
        out->assign(data->u.const_string, svalue_strlen(data));
        return true;
    case T_BUFFER:
        out->assign(reinterpret_cast<const char *>(data->u.buf->item), data->u.buf->size);
        return true;
    case T_ARRAY: {
        const array_t *a = data->u.arr;
        // An array of 1, 2.5 and "x" gives 12 bytes: the integer 1, the bits of the float, and
        // four zero bytes for the string.
        out->resize(size_t(a->size) * sizeof(int32_t));
        for (int k = 0; k < a->size; k++) {
            int32_t word = 0;
            if (a->item[k].type == T_INT) word = a->item[k].u.number;
            else if (a->item[k].type == T_FLOAT) memcpy(&word, &a->item[k].u.real, sizeof word);
            memcpy(out->data() + size_t(k) * sizeof word, &word, sizeof word);
        }
        return true;
    }
    default:
        return false;
    }
}

// A datagram is sent at once or fails; nothing is kept for later, and a full send queue is
// reported as EESENDTO too. The string "hi" goes out as 3 bytes, a buffer exactly as long as it
// is.
static int write_datagram(lpc_socket_t *s, const svalue_t *data, const sockaddr_in &to) {
    std::string bytes;
    if (data->type == T_STRING) {
        // The terminating NUL goes with the text.
        bytes.assign(data->u.const_string, svalue_strlen(data) + 1);
    } else if (data->type == T_BUFFER) {
        bytes.assign(reinterpret_cast<const char *>(data->u.buf->item), data->u.buf->size);
    } else {
        return EETYPENOTSUPP;
    }
    if (sendto(s->fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) == -1) {
        debug_perror("socket_write: sendto", nullptr);
        return EESENDTO;
    }
    return 1;
}

// Sends bytes on a connected socket; what the socket does not take yet is
// kept and written when it becomes writable.
static int send_or_keep(lpc_socket_t *s, const std::string &bytes) {
    // With MSG_NOSIGNAL a connection closed by the peer gives an error here instead of a SIGPIPE,
    // which by default ends the process.
    ssize_t n = send(s->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n == -1) {
        // Nothing was sent and nothing is kept, so the caller has to write the whole data again.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return EEWOULDBLOCK;
        debug_perror("socket_write: send", nullptr);
        return EESEND;
    }
    if (size_t(n) == bytes.size()) return 1;
    // If 600 of 1000 bytes were taken, the last 400 are copied to w_buf with w_off 0 and w_len
    // 400.
    size_t rest = bytes.size() - size_t(n);
    s->w_buf = static_cast<char *>(xalloc(rest));
    memcpy(s->w_buf, bytes.data() + n, rest);
    s->w_off = 0;
    s->w_len = int(rest);
    // The flag protects w_buf: socket_write refuses further data while it is set, so the kept
    // bytes are neither overwritten nor overtaken.
    s->flags |= S_BLOCKED;
    // The data has been accepted in full although the code is not 1; writing it again would send
    // it twice.
    return EECALLBACK;
}

int socket_write(int fd, const svalue_t *data, const char *address) {
    if (int e = check_socket(fd, "write", false)) return e;
    lpc_socket_t *s = &lpc_socks[fd];
    // Datagram sockets need no connection or bound state, but each write must name its
    // destination.
    if (s->mode == DATAGRAM) {
        if (!address) return EENOADDR;
        sockaddr_in to;
        if (!parse_address(address, &to)) return EEBADADDR;
        return write_datagram(s, data, to);
    }
    if (s->state != DATA_XFER) return EENOTCONN;
    if (address) return EEBADADDR;
    if (s->flags & S_BLOCKED) return EEALREADY;
    std::string bytes;
    if (s->mode == MUD) {
        if (data->type == T_OBJECT) return EETYPENOTSUPP;
        // The depth test must come before encoding, which relies on the value having passed it.
        if (mud_value_too_deep(data)) return EEBADDATA;
        mud_encode_message(data, &bytes);
    } else if (!stream_bytes(data, &bytes)) {
        return EETYPENOTSUPP;
    }
    return send_or_keep(s, bytes);
}

int socket_close_efun(int fd) {
    if (int e = check_socket(fd, "close", false)) return e;
    return socket_close(fd, 0);
}

// Offers the socket to ob for the length of one callback. The receiver must call socket_acquire
// inside that callback; otherwise the offer is withdrawn and the caller stays owner.
int socket_release(int fd, object_t *ob, const svalue_t *release_callback) {
    if (int e = check_socket(fd, "release", false)) return e;
    lpc_socket_t *s = &lpc_socks[fd];
    if (s->flags & S_RELEASE) return EESOCKRLSD;
    s->flags |= S_RELEASE;
    s->release_ob = ob;
    // The callback is LPC code that may close the socket or make the table move, so the serial is
    // saved and the record looked up again afterwards.
    unsigned serial = s->serial;
    check_stack_room(2);
    push_number(fd);
    push_object(ob);
    call_socket_function(release_callback, ob, 2);
    if (!socket_still_open(fd, serial)) return EESOCKNOTRLSD;
    s = &lpc_socks[fd];
    // socket_acquire clears S_RELEASE, so a cleared flag means the handover took place.
    if (!(s->flags & S_RELEASE)) return 1;
    s->flags &= ~S_RELEASE;
    s->release_ob = nullptr;
    return EESOCKNOTRLSD;
}

int socket_acquire(int fd, const svalue_t *read_callback, const svalue_t *write_callback,
                   const svalue_t *close_callback) {
    if (int e = check_socket(fd, "acquire", true)) return e;
    lpc_socket_t *s = &lpc_socks[fd];
    if (!(s->flags & S_RELEASE)) return EESOCKNOTRLSD;
    // Only the object named in socket_release may take the socket, whatever valid_socket allowed.
    if (s->release_ob != current_object) return EESECURITY;
    s->flags &= ~S_RELEASE;
    take_ownership(s, current_object);
    s->release_ob = nullptr;
    // All three callbacks are replaced, so none of the former owner's remain; an argument of 0
    // leaves that callback empty.
    set_callback(&s->read_callback, read_callback);
    set_callback(&s->write_callback, write_callback);
    set_callback(&s->close_callback, close_callback);
    return 1;
}
