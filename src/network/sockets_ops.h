// The operations behind the LPC socket efuns. Each asks the master's
// valid_socket, checks the socket, and returns 1 (or a socket index) on
// success and a negative socket error code otherwise. Callback arguments
// are names or function pointers (or 0); the socket keeps its own reference.
#pragma once
#include "values/svalue.h"

struct object_t;

int socket_create(int mode, const svalue_t *read_callback, const svalue_t *close_callback);
int socket_bind(int fd, int port);
int socket_listen(int fd, const svalue_t *read_callback);
int socket_accept(int fd, const svalue_t *read_callback, const svalue_t *write_callback);
// address: a dotted IPv4 address, a blank and a decimal port.
int socket_connect(int fd, const char *address, const svalue_t *read_callback, const svalue_t *write_callback);
// address (null when none given) as for socket_connect.
int socket_write(int fd, const svalue_t *data, const char *address);
// The efun close: the checks, then the close without callback.
int socket_close_efun(int fd);
int socket_release(int fd, object_t *ob, const svalue_t *release_callback);
int socket_acquire(int fd, const svalue_t *read_callback, const svalue_t *write_callback,
                   const svalue_t *close_callback);
