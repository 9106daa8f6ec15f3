// An object the test master refuses every socket operation.
#include <sockets.h>

void r(int fd, mixed data) { }
int try_create(int mode) { return socket_create(mode, "r"); }
int try_bind(int fd) { return socket_bind(fd, 0); }
int try_close(int fd) { return socket_close(fd); }
int try_acquire(int fd) { return socket_acquire(fd, "r", "r", "r"); }
