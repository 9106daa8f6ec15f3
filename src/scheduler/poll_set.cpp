// The poll(2) set of the backend's descriptor wait. Entry 0 is always the
// heart-beat wake-up pipe; the network's entries follow it. The vector keeps
// its capacity between waits, so a wait allocates nothing once warm.
#include "scheduler/poll_set.h"

#include <poll.h>
#include <vector>

#include "scheduler/ualarm.h"

static std::vector<pollfd> poll_fds;

// Index of the first network entry.
constexpr int FIRST_NET_ENTRY = 1;

void clear_poll_set() {
    poll_fds.clear();
    poll_fds.push_back({alarm_wakeup_fd(), POLLIN, 0});
}

int add_poll_fd(int fd, short events) {
    poll_fds.push_back({fd, events, 0});
    return int(poll_fds.size()) - 1 - FIRST_NET_ENTRY;
}

short poll_revents(int index) { return poll_fds[size_t(index + FIRST_NET_ENTRY)].revents; }

int wait_poll_set(int timeout_ms) {
    int n = poll(poll_fds.data(), nfds_t(poll_fds.size()), timeout_ms);
    if (n <= 0) {
        for (pollfd &p : poll_fds) p.revents = 0;
        return 0;
    }
    if (poll_fds[0].revents) {
        drain_alarm_wakeups();
        n--;
    }
    return n;
}
