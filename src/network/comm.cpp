// The user slots and the per-pass I/O of connections. A user whose last
// command has not been taken yet is not read from, which bounds how far a
// fast typist gets ahead; ready descriptors are found through the poll set
// that the backend waits on.
#include "network/comm.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/process.h"
#include "core/rc.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "network/addr_server.h"
#include "network/connection.h"
#include "network/interactive.h"
#include "network/output.h"
#include "network/sockets.h"
#include "network/telnet.h"
#include "network/user_command.h"
#include "network/user_ports.h"
#include "objects/object_hold.h"
#include "scheduler/poll_set.h"
#include "values/buffer.h"
#include "values/object.h"

interactive_t **all_users;
int max_users;
int num_user;
int total_users;
int num_hidden;
int add_message_calls;
int inet_packets;
long inet_volume;

// Room kept for one telnet read: every byte may become three.
constexpr int TELNET_EXPANSION = 3;
// A telnet read smaller than this first compacts the buffer, then drops the
// unfinished input.
constexpr int MIN_TELNET_READ = 128;
// Read size once unfinished input was dropped: (INPUT_BUFFER_SIZE - 1) / 3.
constexpr int TELNET_FRESH_READ = (INPUT_BUFFER_SIZE - 1) / TELNET_EXPANSION;
// Largest read of a binary connection, and the room of the input buffer.
constexpr int MAX_TEXT = INPUT_BUFFER_SIZE - 1;

int query_max_users() { return max_users; }

void make_selectmasks() {
    make_port_selectmasks();
    for (int i = 0; i < max_users; i++) {
        interactive_t *ip = all_users[i];
        if (!ip) continue;
        ip->poll_index = -1;
        if (ip->iflags & (I_CLOSING | I_CMD_IN_BUF)) continue;
        short events = POLLIN;
        if (ip->message_length) events |= POLLOUT;
        ip->poll_index = add_poll_fd(ip->fd, events);
    }
    make_socket_selectmasks();
    make_addr_server_selectmask();
}

static short user_revents(const interactive_t *ip) { return ip->poll_index < 0 ? 0 : poll_revents(ip->poll_index); }

void process_io() {
    process_port_io();
    for (int i = 0; i < max_users; i++) {
        interactive_t *ip = all_users[i];
        if (!ip || (ip->iflags & (I_CLOSING | I_CMD_IN_BUF))) continue;
        if (ip->iflags & I_NET_DEAD) {
            remove_interactive(ip->ob, 0);
            continue;
        }
        short revents = user_revents(ip);
        if (revents & (POLLIN | POLLHUP | POLLERR)) get_user_data(ip);
        if (all_users[i] == ip && (revents & POLLOUT) && !(ip->iflags & I_CLOSING)) flush_message(ip);
    }
    process_socket_io();
    process_addr_server_io();
}

// The size of the next telnet read, compacting or dropping unfinished
// input so that the decoded bytes always fit.
static int telnet_read_size(interactive_t *ip) {
    int size = (MAX_TEXT - ip->text_end) / TELNET_EXPANSION;
    if (size >= MIN_TELNET_READ) return size;
    if (ip->text_start) {
        memmove(ip->text, ip->text + ip->text_start, size_t(ip->text_end - ip->text_start));
        ip->text_end -= ip->text_start;
        ip->text_start = 0;
        size = (MAX_TEXT - ip->text_end) / TELNET_EXPANSION;
        if (size >= MIN_TELNET_READ) return size;
    }
    ip->text_start = ip->text_end = 0;
    return TELNET_FRESH_READ;
}

// True while ob still owns ip after a call into LPC code.
static bool still_owned(object_t *ob, interactive_t *ip) {
    return ob->interactive == ip && !(ob->flags & O_DESTRUCTED) && !(ip->iflags & I_CLOSING);
}

static void telnet_input(interactive_t *ip, const unsigned char *bytes, int n) {
    object_t *ob = ip->ob;
    if (!copy_chars(ip, bytes, n)) return;
    if (ip->snoop_by && !(ip->iflags & I_NOECHO)) {
        check_stack_room(1);
        push_malloced_string(int_string_copy_n(reinterpret_cast<const char *>(bytes), size_t(n)));
        safe_apply("receive_snoop", ip->snoop_by->ob, 1, ORIGIN_DRIVER);
        if (!still_owned(ob, ip)) return;
    }
    if (cmd_in_buf(ip)) ip->iflags |= I_CMD_IN_BUF;
}

static void binary_input(interactive_t *ip, const unsigned char *bytes, int n) {
    buffer_t *b = allocate_buffer(n);
    memcpy(b->item, bytes, size_t(n));
    check_stack_room(1);
    push_refed_buffer(b);
    eval_cost = max_cost;
    apply("process_input", ip->ob, 1, ORIGIN_DRIVER);
}

// Hands one ascii line (copied) to process_input with a fresh budget.
// Returns false when the object no longer owns ip afterwards.
static bool ascii_line(interactive_t *ip, const char *line, size_t len) {
    object_t *ob = ip->ob;
    if (ob->flags & O_DESTRUCTED) return false;
    check_stack_room(1);
    push_malloced_string(int_string_copy_n(line, len));
    eval_cost = max_cost;
    apply("process_input", ob, 1, ORIGIN_DRIVER);
    return still_owned(ob, ip);
}

// Hands every complete line of the ascii buffer to process_input while the
// object keeps the connection.
static void ascii_lines(interactive_t *ip) {
    for (;;) {
        char *start = ip->text + ip->text_start;
        char *nl = static_cast<char *>(memchr(start, '\n', size_t(ip->text_end - ip->text_start)));
        if (!nl) return;
        *nl = '\0';
        ip->text_start = int(nl + 1 - ip->text);
        if (ip->text_start == ip->text_end) ip->text_start = ip->text_end = 0;
        if (!ascii_line(ip, start, size_t(nl - start))) return;
    }
}

// Free room at the end of the ascii buffer, compacting it first. A buffer
// that one line without a line feed fills is handed on as that line; 0 when
// the object lost the connection meanwhile.
static int ascii_room(interactive_t *ip) {
    if (ip->text_start) {
        memmove(ip->text, ip->text + ip->text_start, size_t(ip->text_end - ip->text_start));
        ip->text_end -= ip->text_start;
        ip->text_start = 0;
    }
    if (ip->text_end < MAX_TEXT) return MAX_TEXT - ip->text_end;
    ip->text_start = ip->text_end = 0;
    if (!ascii_line(ip, ip->text, MAX_TEXT)) return 0;
    return MAX_TEXT;
}

// Makes the user's object the command giver while its input is handled
// (the applies may write to it), restoring the caller's afterwards.
struct input_giver_t {
    object_t *saved;
    explicit input_giver_t(object_t *ob) : saved(command_giver) { command_giver = ob; }
    ~input_giver_t() { command_giver = saved; }
};

void get_user_data(interactive_t *ip) {
    object_hold_t hold(ip->ob);
    object_t *ob = ip->ob;
    input_giver_t giver(ob);
    unsigned char bytes[INPUT_BUFFER_SIZE];
    unsigned char *into = bytes;
    int size;
    switch (ip->connection_type) {
    case PORT_TELNET:
        size = telnet_read_size(ip);
        break;
    case PORT_ASCII:
        size = ascii_room(ip);
        if (!size) return;
        into = reinterpret_cast<unsigned char *>(ip->text + ip->text_end);
        break;
    default:
        size = MAX_TEXT;
        break;
    }
    ssize_t n = read(ip->fd, into, size_t(size));
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
        remove_interactive(ob, 0);
        return;
    }
    switch (ip->connection_type) {
    case PORT_TELNET:
        telnet_input(ip, bytes, int(n));
        break;
    case PORT_ASCII:
        ip->text_end += int(n);
        ip->text[ip->text_end] = '\0';
        ascii_lines(ip);
        break;
    default:
        binary_input(ip, bytes, int(n));
        break;
    }
}
