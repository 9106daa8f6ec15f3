// Listening ports and new connections. A new connection belongs to the
// master while its connect apply runs (with errors caught and a fresh
// budget); the object connect returns then takes it over and hears logon.
#include "network/user_ports.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/debug_log.h"
#include "core/process.h"
#include "core/rc.h"
#include "core/xalloc.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "network/addr_server.h"
#include "network/connection.h"
#include "network/interactive.h"
#include "network/output.h"
#include "network/telnet.h"
#include "objects/master.h"
#include "scheduler/poll_set.h"
#include "values/object.h"

constexpr int LISTEN_BACKLOG = 128;
static const char *const DEFAULT_PROMPT = "> ";

// Exit statuses of the port set-up steps.
enum {
    EXIT_PORT_SOCKET = 1,
    EXIT_PORT_SETSOCKOPT = 2,
    EXIT_PORT_BIND = 3,
    EXIT_PORT_GETSOCKNAME = 4,
    EXIT_PORT_SIGPIPE = 5,
    EXIT_NONBLOCKING = 8,
    EXIT_PORT_LISTEN = 10,
};

static int port_poll_index[NUM_EXTERNAL_PORTS];

[[noreturn]] static void port_failure(const char *what, int status) {
    debug_perror(what, nullptr);
    exit(status);
}

static bool set_socket_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1;
}

// Users are bounded by the descriptor limit only: the soft limit goes up
// to the hard one.
static void raise_descriptor_limit() {
    rlimit lim;
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == lim.rlim_max) return;
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
}

static void sigpipe_handler(int) {}

void init_user_conn() {
    raise_descriptor_limit();
    for (port_def_t &p : external_port) {
        p.fd = -1;
        if (!p.port) continue;
        // A port given only by -p is a telnet port.
        if (p.kind == PORT_NONE) p.kind = PORT_TELNET;
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd == -1) port_failure("init_user_conn: socket", EXIT_PORT_SOCKET);
        int one = 1;
        if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == -1)
            port_failure("init_user_conn: setsockopt", EXIT_PORT_SETSOCKOPT);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_ANY);
        sin.sin_port = htons(uint16_t(p.port));
        if (bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) == -1)
            port_failure("init_user_conn: bind", EXIT_PORT_BIND);
        socklen_t len = sizeof sin;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&sin), &len) == -1)
            port_failure("init_user_conn: getsockname", EXIT_PORT_GETSOCKNAME);
        if (!set_socket_nonblocking(fd))
            port_failure("init_user_conn: set_socket_nonblocking 1", EXIT_NONBLOCKING);
        if (listen(fd, LISTEN_BACKLOG) == -1) port_failure("init_user_conn: listen", EXIT_PORT_LISTEN);
        p.fd = fd;
    }
    struct sigaction sa {};
    sa.sa_handler = sigpipe_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (sigaction(SIGPIPE, &sa, nullptr) == -1) port_failure("init_user_conn: signal SIGPIPE", EXIT_PORT_SIGPIPE);
}

void ipc_remove() {
    for (port_def_t &p : external_port) {
        if (p.fd < 0 || !p.port) continue;
        if (close(p.fd) == -1) debug_perror("ipc_remove: close", nullptr);
        p.fd = -1;
    }
    debug_message("closed external ports\n");
}

void make_port_selectmasks() {
    for (int i = 0; i < NUM_EXTERNAL_PORTS; i++) {
        const port_def_t &p = external_port[i];
        port_poll_index[i] = p.port && p.fd >= 0 ? add_poll_fd(p.fd, POLLIN) : -1;
    }
}

void process_port_io() {
    for (int i = 0; i < NUM_EXTERNAL_PORTS; i++)
        if (port_poll_index[i] >= 0 && (poll_revents(port_poll_index[i]) & POLLIN)) new_user_handler(i);
}

// The first free user slot, growing the table when there is none.
static int free_user_slot() {
    for (int i = 0; i < max_users; i++)
        if (!all_users[i]) return i;
    int slot = max_users;
    max_users += USER_SLOTS_GROWTH;
    all_users = static_cast<interactive_t **>(xrealloc(all_users, sizeof(interactive_t *) * size_t(max_users)));
    for (int i = slot; i < max_users; i++) all_users[i] = nullptr;
    return slot;
}

// A new record in slot `slot`, attached to the master for the time of its
// connect apply.
static interactive_t *new_interactive(int slot, int fd, const sockaddr_in &addr, const port_def_t &port) {
    interactive_t *ip = static_cast<interactive_t *>(xalloc(sizeof(interactive_t)));
    memset(static_cast<void *>(ip), 0, offsetof(interactive_t, text));
    ip->text[0] = '\0';
    ip->connection_type = port.kind;
    ip->fd = fd;
    ip->addr = addr;
    ip->local_port = port.port;
    ip->prompt = DEFAULT_PROMPT;
    ip->last_time = current_time;
    ip->poll_index = -1;
    ip->ob = master_ob;
    add_ref(master_ob, "new_user");
    master_ob->interactive = ip;
    master_ob->flags |= O_ONCE_INTERACTIVE;
    all_users[slot] = ip;
    num_user++;
    total_users++;
    return ip;
}

// The master's connect, with errors caught: the object to take the
// connection, or null when there is none fit for it.
static object_t *call_connect(int port) {
    push_number(port);
    eval_cost = max_cost;
    svalue_t *ret = safe_apply_master_ob("connect", 1);
    if (!ret || ret == APPLY_NO_MASTER || ret->type != T_OBJECT) return nullptr;
    object_t *ob = ret->u.ob;
    if ((ob->flags & O_DESTRUCTED) || ob == master_ob || ob->interactive) return nullptr;
    return ob;
}

// Moves the record from the master to ob, which hears logon.
static void attach_user(interactive_t *ip, object_t *ob) {
    master_ob->interactive = nullptr;
    master_ob->flags &= ~O_ONCE_INTERACTIVE;
    ob->interactive = ip;
    ob->flags |= O_ONCE_INTERACTIVE;
    ip->ob = ob;
    ip->iflags |= I_HAS_PROCESS_INPUT | I_HAS_WRITE_PROMPT;
    add_ref(ob, "new_user");
    free_object(master_ob, "new_user");
    if (ob->flags & O_HIDDEN) num_hidden++;
    command_giver = ob;
    if (addr_server_fd >= 0) query_addr_name(ob);
    if (ip->connection_type == PORT_TELNET) {
        send_telnet(ip, telnet_do_ttype);
        send_telnet(ip, telnet_do_naws);
    }
    eval_cost = max_cost;
    apply("logon", ob, 0, ORIGIN_DRIVER);
    command_giver = nullptr;
}

void new_user_handler(int port_index) {
    const port_def_t &port = external_port[port_index];
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    int fd = accept(port.fd, reinterpret_cast<sockaddr *>(&addr), &len);
    if (fd == -1) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) debug_perror("new_user_handler: accept", nullptr);
        return;
    }
    if (!set_socket_nonblocking(fd)) port_failure("new_user_handler: set_socket_nonblocking 1", EXIT_NONBLOCKING);
    int slot = free_user_slot();
    interactive_t *ip = new_interactive(slot, fd, addr, port);
    command_giver = master_ob;
    object_t *ob = call_connect(port.port);
    if (ob && master_ob->interactive == ip) {
        attach_user(ip, ob);
        return;
    }
    command_giver = nullptr;
    // connect refused, failed, or handed the record on with exec: the
    // connection closes as if it had been lost.
    if (all_users[slot] == ip && !(ip->iflags & I_CLOSING)) remove_interactive(ip->ob, 0);
    debug_message("Connection from %s aborted.\n", inet_ntoa(addr.sin_addr));
}
