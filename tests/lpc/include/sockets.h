// Socket modes and the helpers of the socket tests.
#define MUD 0
#define STREAM 1
#define DATAGRAM 2
#define STREAM_BINARY 3
#define DATAGRAM_BINARY 4

// The line of socket fd in dump_socket_status(), or 0.
string socket_line(int fd) {
    foreach (string line in explode(dump_socket_status(), "\n")[2..]) {
        int n;
        if (sscanf(line, "%d", n) == 1 && n == fd) return line;
    }
    return 0;
}

// The state column of socket fd (" UNBOUND ", "DATA_XFER", ...).
string state_of(int fd) {
    string line = socket_line(fd);
    return line ? line[4..12] : 0;
}

// The port socket fd is bound to, from its local address "*.port".
int local_port(int fd) {
    int port;
    string line = socket_line(fd);
    if (!line || sscanf(line[25..45], "*.%d", port) != 1) return 0;
    return port;
}

// A MUD-mode message by hand: the length header, text and its NUL.
buffer mud_frame(string text) {
    buffer b = allocate_buffer(4 + sizeof(text) + 1);
    write_buffer(b, 0, sizeof(text) + 1);
    write_buffer(b, 4, text);
    return b;
}
