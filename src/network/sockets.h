// The table of LPC sockets: the record of one socket, its states, modes and
// flags, and what the backend does with the table (the descriptors to wait
// on, the readiness handlers, closing).
#pragma once
#include <netinet/in.h>

#include "network/sockets_mud.h"
#include "values/svalue.h"

struct object_t;

enum socket_mode_t : int { MUD = 0, STREAM = 1, DATAGRAM = 2, STREAM_BINARY = 3, DATAGRAM_BINARY = 4 };

enum socket_state_t : int { CLOSED = 0, CLOSING = 1, UNBOUND = 2, BOUND = 3, LISTEN = 4, DATA_XFER = 5 };

enum : int {
    S_RELEASE = 0x1,  // being released to release_ob
    S_BLOCKED = 0x2,  // a write is pending or a connect in progress: wait for writing
    S_WACCEPT = 0x8,  // a listening socket reported a connection; no more until socket_accept
    S_BINARY = 0x10,  // data is delivered as buffers
};

// Flags of the internal close.
enum : int {
    SC_FORCE = 1,         // skip the owner check
    SC_DO_CALLBACK = 2,   // call the close callback first
    SC_FINAL_CLOSE = 4,   // a CLOSING socket may be closed
};

// Records added to the table when no free one is left.
constexpr int LPC_SOCKS_GROWTH = 10;
// Room for the remote host name.
constexpr int SOCKET_NAME_SIZE = 64;
// Largest read of a STREAM or DATAGRAM socket.
constexpr int SOCKET_READ_SIZE = 2047;

struct lpc_socket_t {
    int fd;                    // operating-system descriptor, -1 when none
    int flags;
    int mode;                  // MUD, STREAM or DATAGRAM
    int state;
    sockaddr_in l_addr;        // local address
    sockaddr_in r_addr;        // remote address
    char name[SOCKET_NAME_SIZE];  // remote host name when known at accept time
    object_t *owner_ob;        // no reference: destructing it closes the socket
    object_t *release_ob;      // target of a release in progress
    // Callbacks: a shared string naming a function of the owner, a function
    // pointer (one reference each), or 0.
    svalue_t read_callback;
    svalue_t write_callback;
    svalue_t close_callback;
    mud_reader_t reader;       // MUD mode: the message being received
    char *w_buf;               // data still to be written (owned), or null
    int w_off;                 // position in w_buf
    int w_len;                 // bytes of w_buf still to be written
    unsigned serial;           // changes whenever the record is taken anew
    int poll_index;            // entry of this pass's poll set, or -1
};

extern lpc_socket_t *lpc_socks;
extern int max_lpc_socks;

// The index of a free record (CLOSED), growing the table when there is
// none. The record is cleared and gets a new serial.
int find_new_socket();
// True while record i is still the one that had `serial` and is open.
bool socket_still_open(int i, unsigned serial);

// Closes socket i (flags SC_*). Returns 1, or EEFDRANGE, EEBADF or
// EESECURITY. With SC_DO_CALLBACK the close callback may call LPC code.
int socket_close(int i, int flags);
// Closes every open socket owned by ob without callbacks (ob is being
// destructed or reloaded).
void close_referencing_sockets(object_t *ob);
// Closes the descriptor of every record in use (immediate shutdown).
void close_all_lpc_sockets();

// Adds every socket that waits for reading or writing to the poll set.
void make_socket_selectmasks();
// Serves the sockets the last wait found ready: reads first, then writes,
// each record checked again after every callback. May call LPC code.
void process_socket_io();
void socket_read_select_handler(int i);
void socket_write_select_handler(int i);

// Calls callback cb of socket i with the num_arg values on top of the stack
// (consumed): a function pointer, or a name applied to the owner with origin
// driver (a name beginning with "#" is refused). Errors are caught; a fresh
// evaluation budget is given.
void call_socket_callback(int i, svalue_t *cb, int num_arg);
// The same for a callback cb whose name is applied to ob.
void call_socket_function(const svalue_t *cb, object_t *ob, int num_arg);

// The owner of socket i, or null for a bad index or a closed socket.
object_t *get_socket_owner(int i);
// The dotted address of socket i's remote end into buf (size bytes) and its
// port into *port; false for a bad index or a closed socket.
bool get_socket_address(int i, char *buf, size_t size, int *port);
// The text of dump_socket_status() (malloced string, count 1).
char *socket_status_text();
