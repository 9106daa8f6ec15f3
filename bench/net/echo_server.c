/* The ceiling of the network benchmark: a minimal poll-based line echo
 * server. Each complete line a client sends comes back at once followed by
 * "> ", the shape of a driver reply with its prompt.
 *   echo_server PORT */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

/* A single thread polls the listening socket and the connected clients. A readable client goes
   through serve, which collects bytes in that client's own buffer, so a line may arrive in pieces.
   The first num_clients entries of clients are in use, and clients[i] is polled as fds[i + 1]
   because fds[0] is the listener. */
#define MAX_CLIENTS 20000
#define LINE_MAX 2048

struct client {
    int fd;
    size_t used;
    char line[LINE_MAX];
};

static struct client clients[MAX_CLIENTS];
static struct pollfd fds[MAX_CLIENTS + 1];
static int num_clients;

/* Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into an
   error instead of a SIGPIPE that would end the server. */
static void send_all(int fd, const char *p, size_t n) {
    while (n) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return;
        }
        p += w;
        n -= (size_t)w;
    }
}

/* Echoes every complete line in the client's buffer; 0 when it closed. */
static int serve(struct client *c) {
    ssize_t n = read(c->fd, c->line + c->used, LINE_MAX - c->used);
    /* With nothing to read yet the client stays; end of file or another error returns 0 and main
       drops it. */
    if (n <= 0) return n < 0 && errno == EAGAIN;
    c->used += (size_t)n;
    size_t start = 0;
    for (size_t i = 0; i < c->used; i++) {
        if (c->line[i] != '\n') continue;
        char reply[LINE_MAX + 2];
        size_t len = i + 1 - start;
        memcpy(reply, c->line + start, len);
        memcpy(reply + len, "> ", 2);
        send_all(c->fd, reply, len + 2);
        start = i + 1;
    }
    memmove(c->line, c->line + start, c->used - start);
    c->used -= start;
    /* A full buffer without a newline is discarded: the next read would otherwise have length 0,
       return 0 and look like a closed connection. */
    if (c->used == LINE_MAX) c->used = 0;
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: echo_server PORT\n");
        return 2;
    }
    struct rlimit lim;
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
    int lfd = socket(AF_INET, SOCK_STREAM, 0), one = 1;
    setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in sin;
    memset(&sin, 0, sizeof sin);
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons((uint16_t)atoi(argv[1]));
    if (bind(lfd, (struct sockaddr *)&sin, sizeof sin) || listen(lfd, 128)) {
        perror("echo_server");
        return 1;
    }
    /* Non-blocking, so the accept loop below ends when no connection is pending. */
    fcntl(lfd, F_SETFL, O_NONBLOCK);
    for (;;) {
        fds[0].fd = lfd;
        fds[0].events = POLLIN;
        for (int i = 0; i < num_clients; i++) {
            fds[i + 1].fd = clients[i].fd;
            fds[i + 1].events = POLLIN;
        }
        if (poll(fds, (nfds_t)num_clients + 1, -1) < 0) continue;
        /* Goes downwards because a removal moves the last client into slot i. That client has
           already been handled in this pass, and the lower slots still match fds. */
        for (int i = num_clients - 1; i >= 0; i--) {
            if (!fds[i + 1].revents) continue;
            if (serve(&clients[i])) continue;
            close(clients[i].fd);
            clients[i] = clients[--num_clients];
        }
        if (fds[0].revents & POLLIN) {
            int fd;
            while (num_clients < MAX_CLIENTS && (fd = accept(lfd, NULL, NULL)) >= 0) {
                fcntl(fd, F_SETFL, O_NONBLOCK);
                clients[num_clients].fd = fd;
                clients[num_clients].used = 0;
                num_clients++;
            }
        }
    }
}
