// The connection to the address server, which turns addresses into host
// names and names into addresses for the driver: requests, answers, the
// cache of user host names and the pending resolve requests.
#pragma once
#include <netinet/in.h>

struct object_t;

// Entries of the name cache and of the table of pending resolves.
constexpr int IPSIZE = 200;
// Longest text a resolve request carries.
constexpr int ADDR_REQUEST_TEXT_MAX = 87;
// Request type of every request.
constexpr int NAMEBYIP_REQUEST = 2;

// Descriptor of the connection, -1 when there is none.
extern int addr_server_fd;

// Connects to the address server at host (a name or dotted address) and
// port, blocking; a failure is logged and leaves the driver without one,
// to be tried again when a lookup needs it.
void init_addr_server(const char *host, int port);
// Asks for the name of the address of ob's connection (a new user); no
// request when there is no server.
void query_addr_name(object_t *ob);
// resolve(text, callback) in the current object: the request number 1 to
// IPSIZE, or 0 when no request was made (no server, text too long, write
// failed, table full), in which case callback(text, 0) has already run.
int query_addr_number(const char *text, const char *callback);

// Adds the connection to the poll set; process_addr_server_io handles
// what the wait found (answers, a completed reconnect, a lost server).
void make_addr_server_selectmask();
void process_addr_server_io();
// Reads what the server sent and handles every complete answer line.
void hname_handler();

// The cached host name of addr, or null.
const char *query_ip_cached_name(in_addr addr);
// query_ip_name(ob): the cached name of ob's peer address, else the dotted
// address; null for no object or a non-interactive one. The text stays
// valid until the next call.
const char *query_ip_name(object_t *ob);
// The local host name (at most 39 characters), or null.
const char *query_host_name();
