// The LPC socket efuns: argument handling around the socket operations of
// the network layer, socket_error, socket_address and dump_socket_status.
#include <arpa/inet.h>
#include <string>

#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "network/interactive.h"
#include "network/sockets.h"
#include "network/sockets_err.h"
#include "network/sockets_ops.h"
#include "values/object.h"

// Pops n arguments and pushes the number result.
static void return_number(int n, int result) {
    // The socket operation has already run when this is reached, since its result is a parameter
    // here. The arguments therefore stay on the stack, and their strings and objects stay alive,
    // for the whole operation.
    pop_n_elems(n);
    push_number(result);
}

void f_socket_create() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    // An omitted third argument is passed on as a null pointer.
    int result = socket_create(arg[0].u.number, &arg[1], num_arg > 2 ? &arg[2] : nullptr);
    return_number(num_arg, result);
}

void f_socket_bind() { return_number(2, socket_bind(sp[-1].u.number, sp->u.number)); }

void f_socket_listen() { return_number(2, socket_listen(sp[-1].u.number, sp)); }

void f_socket_accept() { return_number(3, socket_accept(sp[-2].u.number, &sp[-1], sp)); }

void f_socket_connect() {
    svalue_t *arg = sp - 3;
    return_number(4, socket_connect(arg[0].u.number, arg[1].u.string, &arg[2], &arg[3]));
}

void f_socket_write() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    // A third argument that is not a string counts as none: the address is then null, just as with
    // two arguments.
    const char *address = num_arg > 2 && arg[2].type == T_STRING ? arg[2].u.string : nullptr;
    return_number(num_arg, socket_write(arg[0].u.number, &arg[1], address));
}

void f_socket_close() { return_number(1, socket_close_efun(sp->u.number)); }

void f_socket_release() { return_number(3, socket_release(sp[-2].u.number, sp[-1].u.ob, sp)); }

void f_socket_acquire() {
    svalue_t *arg = sp - 3;
    return_number(4, socket_acquire(arg[0].u.number, &arg[1], &arg[2], &arg[3]));
}

void f_socket_error() {
    // Copied out first, because the pop gives up the slot that holds it.
    int n = sp->u.number;
    pop_stack();
    push_constant_string(socket_error_text(n));
}

// "address port" of an LPC socket's remote end, or of a user's peer.
void f_socket_address() {
    char host[INET_ADDRSTRLEN];
    int port = 0;
    bool found;
    if (sp->type == T_OBJECT) {
        const interactive_t *ip = sp->u.ob->interactive;
        // An object without a connection has a null ip, which skips the conversion and leaves
        // found false, so the result is 0.
        found = ip && inet_ntop(AF_INET, &ip->addr.sin_addr, host, sizeof host);
        // The port is stored in network byte order and needs swapping on little-endian hosts.
        if (found) port = ntohs(ip->addr.sin_port);
    } else {
        found = get_socket_address(sp->u.number, host, sizeof host, &port);
    }
    // Host and port are in locals by now, so nothing below depends on the object, which this pop
    // may release.
    pop_stack();
    if (!found) {
        push_number(0);
        return;
    }
    // The temporary string lives until the end of the statement, long enough for the push to copy
    // its text.
    copy_and_push_string((std::string(host) + " " + std::to_string(port)).c_str());
}

void f_dump_socket_status() { push_malloced_string(socket_status_text()); }
