// The socket tests that need traffic over loopback, run one after another
// (so that the socket table holds only the sockets of one scenario): each
// scenario starts in start_<name>() and calls next() when it is done.
inherit TEST_INHERIT;
#include <sockets.h>

// Seconds one scenario may take.
#define SCENARIO_TIMEOUT 20
// Size of one write of the pending-write scenarios, and how many writes
// they make at most before the kernel's buffers are full.
#define BIG_WRITE 100000
#define MAX_BIG_WRITES 400

private string *scenarios = ({ "stream", "mud_values", "mud_framing", "mud_bad_header", "mud_bad_body",
                               "pending_write", "close_pending", "datagram", "refused", "reuse_slot" });
private int current = -1;
private string scenario;

void next();

void start() {
    MASTER_FILE->async_begin(this_object());
    next();
}

void stuck() {
    expect_eq(scenario, "finished", "the scenario did not finish in time");
    next();
}

void finish();

void next() {
    remove_call_out("stuck");
    if (++current >= sizeof(scenarios)) {
        finish();
        MASTER_FILE->async_end();
        return;
    }
    scenario = scenarios[current];
    call_out("stuck", SCENARIO_TIMEOUT);
    call_other(this_object(), "start_" + scenario);
}

// A listening socket of the given mode with its callbacks, and a client of
// the given mode connecting to it.
int listen_on(int mode, string on_connection, string close_callback) {
    int fd = socket_create(mode, "unused", close_callback);
    expect_eq(socket_bind(fd, 0), 1, scenario + ": bind");
    expect_eq(socket_listen(fd, on_connection), 1, scenario + ": listen");
    return fd;
}

int connect_to(int listener, int mode, string read_cb, string write_cb, string close_cb) {
    int fd = socket_create(mode, read_cb, close_cb);
    expect_eq(socket_connect(fd, "127.0.0.1 " + local_port(listener), read_cb, write_cb), 1, scenario + ": connect");
    return fd;
}

void unused(int fd, mixed data) { expect_eq(data, "nothing", scenario + ": a callback that should not run"); }

// ---------------------------------------------------------------- STREAM

private int st_listen, st_client, st_server, st_connected;
private string st_at_client = "", st_at_server = "";

void start_stream() {
    st_listen = listen_on(STREAM, "stream_connection", "stream_server_close");
    st_client = connect_to(st_listen, STREAM, "stream_client_read", "stream_client_write", "unused");
}

void stream_connection(int fd) {
    expect_eq(fd, st_listen, "the listener's read callback");
    st_server = socket_accept(fd, "stream_server_read", "unused");
    expect_true(st_server >= 0, "accepted");
    expect_eq(state_of(st_server), "DATA_XFER");
    expect_eq(socket_address(st_client), "127.0.0.1 " + local_port(st_listen));
    expect_eq(socket_address(st_server)[0..9], "127.0.0.1 ");
    expect_eq(socket_write(st_server, "hello from the server"), 1);
}

void stream_client_write(int fd) { st_connected++; }

void stream_client_read(int fd, string data) {
    expect_eq(fd, st_client);
    st_at_client += data;
    if (st_at_client != "hello from the server") return;
    expect_eq(st_connected, 1, "the write callback announced the connection");
    expect_eq(socket_write(st_client, "and from the client"), 1);
    expect_eq(socket_write(st_client, ({ 0x41424344 })), 1, "an array as 32-bit words");
}

void stream_server_read(int fd, string data) {
    st_at_server += data;
    if (sizeof(st_at_server) < sizeof("and from the client") + 4) return;
    expect_eq(st_at_server[0..sizeof(st_at_server) - 5], "and from the client");
    expect_true(member_array(st_at_server[sizeof(st_at_server) - 4..], ({ "ABCD", "DCBA" })) >= 0,
                "the word in host order");
    expect_eq(socket_close(st_client), 1);
}

// The accepted socket has the listener's close callback.
void stream_server_close(int fd) {
    expect_eq(fd, st_server, "closed by the peer");
    socket_close(st_listen);
    next();
}

// ---------------------------------------------------------------- MUD values

private int mv_listen, mv_client, mv_server;
private mixed *mv_sent, mv_received = ({ });

mixed nested(int levels) {
    mixed v = "core";
    while (levels--) v = ({ v });
    return v;
}

void start_mud_values() {
    mv_sent = ({ ({ 1, -2147483648, "two\n\"quoted\"\\ \r", 3.5, ([ "k": ({ 1, ({ 2, ([ 3: "x" ]) }) }), 7: 0 ]),
                    ({ }), ([ ]) }),
                 nested(25), "plain", 42 });
    mv_listen = listen_on(MUD, "mud_connection", "unused");
    mv_client = connect_to(mv_listen, MUD, "mud_client_read", "mud_client_write", "unused");
}

void mud_connection(int fd) { mv_server = socket_accept(fd, "mud_server_read", "unused"); }

void mud_client_write(int fd) {
    expect_eq(socket_write(fd, nested(26)), -32, "nested too deeply");
    expect_eq(socket_write(fd, this_object()), -26, "an object");
    foreach (mixed v in mv_sent) expect_eq(socket_write(fd, v), 1, "sent whole");
}

void mud_server_read(int fd, mixed value) {
    mv_received += ({ value });
    if (sizeof(mv_received) < sizeof(mv_sent)) return;
    expect_eq(mv_received, mv_sent, "every value arrives once, in order");
    socket_write(fd, mv_sent[0]);
}

void mud_client_read(int fd, mixed value) {
    expect_eq(value, mv_sent[0], "the echo");
    socket_close(mv_client);
    socket_close(mv_server);
    socket_close(mv_listen);
    next();
}

// ---------------------------------------------------------------- MUD framing by hand

private int mf_listen, mf_client, mf_server;
private mixed mf_received = ({ });

void start_mud_framing() {
    mf_received = ({ });
    mf_listen = listen_on(MUD, "framing_connection", "unused");
    mf_client = connect_to(mf_listen, STREAM_BINARY, "unused", "framing_client_write", "unused");
}

void framing_connection(int fd) { mf_server = socket_accept(fd, "framing_server_read", "unused"); }

// The header in two pieces, the body in three; then two messages in one write.
void framing_client_write(int fd) {
    buffer first = mud_frame("({\"split\",5,})"), two = mud_frame("\"second\"") + mud_frame("3");
    int n = sizeof(first);
    foreach (int *piece in ({ ({ 0, 1 }), ({ 2, 3 }), ({ 4, 7 }), ({ 8, 12 }), ({ 13, n - 1 }) }))
        expect_eq(socket_write(fd, first[piece[0]..piece[1]]), 1);
    expect_eq(socket_write(fd, two), 1);
}

void framing_server_read(int fd, mixed value) {
    mf_received += ({ value });
    if (sizeof(mf_received) < 3) return;
    expect_eq(mf_received, ({ ({ "split", 5 }), "second", 3 }));
    socket_close(mf_client);
    socket_close(mf_server);
    socket_close(mf_listen);
    next();
}

// ---------------------------------------------------------------- bad MUD headers

// Headers that close the receiving socket: zero, above the maximum byte
// transfer of the configuration (10000), and one with the top bit set.
private int *bh_lengths = ({ 0, 10001, 0x7fffffff, -2147483643 });
private int bh_case, bh_listen, bh_client, bh_server, bh_server_closes, bh_client_closes;

void start_mud_bad_header() {
    bh_listen = listen_on(MUD, "bad_header_connection", "bad_header_server_close");
    bh_client = connect_to(bh_listen, STREAM_BINARY, "unused", "bad_header_client_write", "bad_header_client_close");
}

void bad_header_connection(int fd) { bh_server = socket_accept(fd, "unused", "unused"); }

void bad_header_client_write(int fd) {
    buffer header = allocate_buffer(4);
    write_buffer(header, 0, bh_lengths[bh_case]);
    expect_eq(socket_write(fd, header), 1);
}

void bad_header_server_close(int fd) {
    expect_eq(fd, bh_server, "the receiving socket closes with its callback");
    bh_server_closes++;
}

// The sender sees the connection end once the receiver closed it.
void bad_header_client_close(int fd) {
    bh_client_closes++;
    expect_eq(bh_server_closes, bh_client_closes, "header " + bh_lengths[bh_case]);
    if (++bh_case < sizeof(bh_lengths)) {
        bh_client = connect_to(bh_listen, STREAM_BINARY, "unused", "bad_header_client_write", "bad_header_client_close");
        return;
    }
    socket_close(bh_listen);
    next();
}

// ---------------------------------------------------------------- bad MUD body

private int bb_listen, bb_client, bb_server;
private mixed bb_received = ({ });

void start_mud_bad_body() {
    bb_listen = listen_on(MUD, "bad_body_connection", "unused");
    bb_client = connect_to(bb_listen, STREAM_BINARY, "unused", "bad_body_client_write", "unused");
}

void bad_body_connection(int fd) { bb_server = socket_accept(fd, "bad_body_read", "unused"); }

void bad_body_client_write(int fd) {
    expect_eq(socket_write(fd, mud_frame("({1,2") + mud_frame("([\"a\":") + mud_frame("\"ok\"")), 1);
}

// Malformed bodies arrive as undefined, and the connection goes on.
void bad_body_read(int fd, mixed value) {
    bb_received += ({ value });
    if (sizeof(bb_received) < 3) return;
    expect_eq(bb_received, ({ 0, 0, "ok" }));
    expect_true(undefinedp(bb_received[0]) && undefinedp(bb_received[1]), "undefined");
    socket_close(bb_client);
    socket_close(bb_server);
    socket_close(bb_listen);
    next();
}

// ---------------------------------------------------------------- pending writes

private int pw_listen, pw_client, pw_server, pw_sent, pw_got, pw_client_writes, pw_closing;
private string pw_big = repeat_string("x", BIG_WRITE);

// Writes until the kernel's buffers are full and part of a write is kept;
// the listener has not accepted yet, so nothing is read meanwhile.
void fill_client() {
    int r = 1;
    for (int i = 0; i < MAX_BIG_WRITES && r == 1; i++) {
        r = socket_write(pw_client, pw_big);
        pw_sent += BIG_WRITE;
    }
    expect_eq(r, -29, "a write that only partly went out");
    expect_eq(socket_write(pw_client, "more"), -22, "a write while one is pending");
}

void start_pending_write() {
    pw_sent = pw_got = pw_client_writes = 0;
    pw_closing = 0;
    pw_listen = listen_on(STREAM, "pending_connection", "pending_server_close");
    pw_client = connect_to(pw_listen, STREAM, "unused", "pending_client_write", "pending_client_close");
}

void start_close_pending() {
    start_pending_write();
    pw_closing = 1;
}

// The listener is told of the connection but accepts only once the
// client's buffers are full.
void pending_connection(int fd) { }

void pending_client_write(int fd) {
    pw_client_writes++;
    if (pw_client_writes == 1) {
        fill_client();
        if (pw_closing) {
            expect_eq(socket_close(pw_client), 1, "closed with data pending");
            expect_eq(state_of(pw_client), " CLOSING ");
        }
        pw_server = socket_accept(pw_listen, "pending_server_read", "unused");
        expect_true(pw_server >= 0, "accepted late");
        return;
    }
    // The rest went out: writing works again.
    expect_eq(pw_client_writes, 2);
    expect_eq(socket_write(pw_client, "tail"), 1, "a write after the write callback");
    pw_sent += 4;
}

void pending_server_read(int fd, string data) {
    pw_got += sizeof(data);
    if (pw_closing || pw_got < pw_sent || pw_client_writes < 2) return;
    expect_eq(pw_got, pw_sent, "every byte arrived");
    socket_close(pw_client);
}

void pending_client_close(int fd) { expect_true(0, "no close callback for a socket closed by its owner"); }

void pending_server_close(int fd) {
    expect_eq(pw_got, pw_sent, "every byte arrived before the end");
    if (pw_closing) {
        expect_eq(pw_client_writes, 1, "no write callback for a closing socket");
        expect_eq(state_of(pw_client), "  CLOSED ", "closed once the data was written");
    }
    socket_close(pw_listen);
    next();
}

// ---------------------------------------------------------------- DATAGRAM

private int dg_text, dg_binary;

void start_datagram() {
    dg_text = socket_create(DATAGRAM, "datagram_text_read");
    dg_binary = socket_create(DATAGRAM_BINARY, "datagram_binary_read");
    expect_eq(socket_bind(dg_text, 0), 1);
    expect_eq(socket_bind(dg_binary, 0), 1);
    expect_eq(socket_write(dg_text, "ping", "127.0.0.1 " + local_port(dg_binary)), 1);
}

// A string is sent with its NUL; a binary socket receives a buffer.
void datagram_binary_read(int fd, buffer data, string sender) {
    expect_eq(fd, dg_binary);
    expect_true(bufferp(data), "a buffer");
    expect_eq(sizeof(data), 5);
    expect_eq(read_buffer(data, 0, 4), "ping");
    expect_eq(sender, "127.0.0.1 " + local_port(dg_text), "the sender's address");
    expect_eq(socket_write(fd, data, "127.0.0.1 " + local_port(dg_text)), 1);
}

// A text socket receives the text up to its first NUL.
void datagram_text_read(int fd, string data, string sender) {
    expect_eq(data, "ping");
    expect_eq(sender, "127.0.0.1 " + local_port(dg_binary));
    socket_close(dg_text);
    socket_close(dg_binary);
    next();
}

// ---------------------------------------------------------------- refused connect

private int rf_client, rf_writes;

// A port nobody listens on: one that was just bound and given up.
int free_port() {
    int fd = socket_create(STREAM, "unused"), port;
    socket_bind(fd, 0);
    port = local_port(fd);
    socket_close(fd);
    return port;
}

void start_refused() {
    int r;
    rf_client = socket_create(STREAM, "unused", "refused_close");
    r = socket_connect(rf_client, "127.0.0.1 " + free_port(), "unused", "refused_write");
    if (r == -23) {
        socket_close(rf_client);
        next();
        return;
    }
    expect_eq(r, 1, "refused now or later");
}

void refused_write(int fd) { rf_writes++; }

void refused_close(int fd) {
    expect_eq(fd, rf_client, "the close callback of the refused socket");
    next();
}

// ---------------------------------------------------------------- a callback that reuses its slot

private int ru_listen, ru_client, ru_server, ru_new, ru_reconnected;

void start_reuse_slot() {
    ru_listen = listen_on(STREAM, "reuse_connection", "reuse_server_close");
    ru_client = connect_to(ru_listen, STREAM, "reuse_client_read", "unused_write", "unused");
}

void unused_write(int fd) { }

void reuse_connection(int fd) {
    ru_server = socket_accept(fd, "unused_read", "unused");
    socket_write(ru_server, "x");
}

void unused_read(int fd, mixed data) { }

// Closes its own socket and opens a new one, likely in the same slot with
// the same descriptor: the rest of this pass must leave the new one alone.
void reuse_client_read(int fd, string data) {
    expect_eq(socket_close(fd), 1);
    ru_new = socket_create(STREAM, "unused_read");
    expect_eq(state_of(ru_new), " UNBOUND ");
}

// Passes later the unbound socket is still there and can be connected.
void reuse_server_close(int fd) {
    if (ru_reconnected++) return;
    expect_eq(state_of(ru_new), " UNBOUND ", "an unbound socket stays open");
    expect_eq(socket_connect(ru_new, "127.0.0.1 " + local_port(ru_listen), "unused_read", "reuse_new_write"), 1);
}

void reuse_new_write(int fd) {
    expect_eq(fd, ru_new, "connected in a later evaluation");
    socket_close(ru_new);
    socket_close(ru_listen);
    next();
}

void finish() { expect_eq(rf_writes, 0, "no write callback for a refused connect"); }
