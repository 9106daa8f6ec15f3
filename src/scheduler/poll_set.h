// The descriptor set of one backend wait. The network layer adds its
// descriptors (listening ports, users, LPC sockets, the address server) while
// the set is built and reads the results by the index it was given.
#pragma once
#include <poll.h>

// Adds fd with poll events (POLLIN, POLLOUT); returns its index in this
// wait's set.
int add_poll_fd(int fd, short events);
// What the last wait reported for the entry at index (poll revents).
short poll_revents(int index);

// Empties the set; the backend calls it before each build.
void clear_poll_set();
// Waits at most timeout_ms (0: only a look) for the set plus the heart-beat
// wake-up pipe, which it empties when it fired. Returns the number of entries
// of the set that are ready, the pipe not counted; 0 on a timeout or signal.
int wait_poll_set(int timeout_ms);
