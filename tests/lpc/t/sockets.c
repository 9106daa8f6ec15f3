// LPC sockets: error texts, the checks of every operation, valid_socket,
// the status dump, release and acquire, and closing with the owner. The
// tests that need traffic run one after another in /data/sock_runner.
inherit TEST_INHERIT;
#include <sockets.h>

#define TAKER "/data/sock_taker"
#define DENIED "/data/sock_denied"

// An empty function whose name is passed wherever a socket operation wants a callback. The checks
// here look at return values, so it has nothing to do.
void r(int fd, mixed data) { }

void test_error_texts() {
    // Besides samples of real texts, the table probes the edges: -33 is one past the last code, 0
    // and 1 lie on the other side, and the smallest 32-bit integer has no positive counterpart, so
    // negating it to get an index would overflow.
    mixed *cases = ({
        ({ -1, "Problem creating socket" }), ({ -5, "Descriptor out of range" }),
        ({ -7, "Security violation attempted" }), ({ -17, "Operation would block" }),
        ({ -29, "Wait for callback" }), ({ -31, "Socket not released" }),
        ({ -32, "Data nested too deeply" }),
        ({ -33, "socket_error: invalid error number" }), ({ 0, "socket_error: invalid error number" }),
        ({ 1, "socket_error: invalid error number" }),
        ({ -2147483648, "socket_error: invalid error number" }),
    });
    foreach (mixed *c in cases) expect_eq(socket_error(c[0]), c[1], "socket_error(" + c[0] + ")");
    // socket_error(0) gives the text for invalid numbers, so a different text shows that n has an
    // entry.
    for (int n = -1; n >= -32; n--)
        expect_true(socket_error(n) != socket_error(0), "a text of its own for " + n);
}

void test_modes() {
    // The texts are padded to the eight characters of the Mode column. The binary modes print the
    // same text as their plain counterparts, so the dump does not tell them apart.
    mapping mode_texts = ([ MUD: "   MUD  ", STREAM: " STREAM ", DATAGRAM: "DATAGRAM", STREAM_BINARY: " STREAM ",
                            DATAGRAM_BINARY: "DATAGRAM" ]);
    foreach (int bad in ({ -1, 5, 100 })) expect_eq(socket_create(bad, "r"), -12, "mode " + bad);
    foreach (int mode in ({ MUD, STREAM, DATAGRAM, STREAM_BINARY, DATAGRAM_BINARY })) {
        int fd = socket_create(mode, "r");
        expect_true(fd >= 0, "mode " + mode);
        expect_eq(state_of(fd), " UNBOUND ");
        // Columns 15 to 22 hold the mode: two for the descriptor, two blanks, nine for the state,
        // two blanks, then eight for the mode. The slice relies on a descriptor of at most two
        // digits.
        expect_eq(socket_line(fd)[15..22], mode_texts[mode], "mode text of " + mode);
        expect_eq(socket_close(fd), 1);
    }
}

// The order of the calls matters: s goes from unbound to bound to listening, and the refusals
// expected of it depend on the state it has reached by then.
void test_operation_checks() {
    int s = socket_create(STREAM, "r"), d = socket_create(DATAGRAM, "r"), m = socket_create(MUD, "r");
    object other = clone_object(TAKER);
    // Numbers outside the descriptor range give -5, unlike the -6 of a closed socket further down.
    foreach (int bad in ({ -1, 100000 })) {
        expect_eq(socket_bind(bad, 0), -5, "bind " + bad);
        expect_eq(socket_write(bad, "x"), -5, "write " + bad);
        expect_eq(socket_close(bad), -5, "close " + bad);
    }
    expect_eq(socket_listen(s, "r"), -13, "listen unbound");
    // d is unbound as well, but the answer is -12 and not -13, so the mode is checked before the
    // state. The accept on d below shows the same order with -12 in place of -16.
    expect_eq(socket_listen(d, "r"), -12, "listen datagram");
    expect_eq(socket_connect(d, "127.0.0.1 1", "r", "r"), -12, "connect datagram");
    expect_eq(socket_accept(s, "r", "r"), -16, "accept without listening");
    expect_eq(socket_accept(d, "r", "r"), -12, "accept datagram");
    expect_eq(socket_write(s, "x"), -25, "write unconnected");
    expect_eq(socket_write(m, "x", "127.0.0.1 1"), -25, "write unconnected mud");
    expect_eq(socket_write(d, "x"), -13, "datagram without address");
    expect_eq(socket_write(d, "x", "127.0.0.1"), -21, "datagram address without port");
    // The address is well formed here, which leaves the array as the reason for the refusal.
    expect_eq(socket_write(d, ({ 1 }), "127.0.0.1 9"), -26, "datagram array");
    // The bad addresses are a missing port, a host that is not numeric, a port that is not a
    // number, a port above 65535 and an address of three parts. The refusals leave s unbound, or
    // the bind that follows would fail.
    foreach (string bad in ({ "127.0.0.1", "nowhere 80", "127.0.0.1 port", "127.0.0.1 70000", "1.2.3 80" }))
        expect_eq(socket_connect(s, bad, "r", "r"), -21, "address " + bad);
    // Port 0 lets the system pick a free port, which local_port then has to read back.
    expect_eq(socket_bind(s, 0), 1);
    expect_eq(socket_bind(s, 0), -8, "bound twice");
    expect_true(local_port(s) > 0, "the local port in the dump");
    expect_eq(other->close_socket(s), -7, "not the owner");
    expect_eq(socket_listen(s, "r"), 1);
    expect_eq(socket_listen(s, "r"), -14, "listening twice");
    expect_eq(socket_connect(s, "127.0.0.1 1", "r", "r"), -20, "connect a listening socket");
    // Accept does not wait for a connection: with an empty queue it returns -17 at once.
    expect_eq(socket_accept(s, "r", "r"), -17, "nobody waiting");
    // A closed descriptor stays listed in the dump as CLOSED, and operations on it give -6.
    foreach (int fd in ({ s, d, m })) {
        expect_eq(socket_close(fd), 1);
        expect_eq(socket_close(fd), -6, "closed twice");
        expect_eq(socket_write(fd, "x"), -6, "write closed");
        expect_eq(state_of(fd), "  CLOSED ");
    }
    destruct(other);
}

void test_address_in_use() {
    int a = socket_create(STREAM, "r"), b = socket_create(STREAM, "r");
    expect_eq(socket_bind(a, 0), 1);
    expect_eq(socket_listen(a, "r"), 1);
    // a took a port chosen by the system, so b has to ask for that number; a fixed port could
    // clash with another program.
    expect_eq(socket_bind(b, local_port(a)), -9);
    socket_close(a);
    socket_close(b);
}

void test_valid_socket() {
    object denied = clone_object(DENIED);
    int fd = socket_create(STREAM, "r");
    mixed *check;
    // Mode 9 is not a valid mode, yet it gives -7 and not -12: permission is checked before the
    // mode.
    foreach (int mode in ({ MUD, STREAM, DATAGRAM, STREAM_BINARY, DATAGRAM_BINARY, 9 }))
        expect_eq(denied->try_create(mode), -7, "create refused, mode " + mode);
    // The recorded check holds the calling object, the operation, and an array of descriptor,
    // owner, address and port. On create there is no socket yet, hence -1 and "N/A".
    expect_eq(MASTER_FILE->query_last_socket_check(), ({ denied, "create", ({ -1, denied, "N/A", -1 }) }));
    expect_eq(denied->try_close(fd), -7, "close refused");
    // The first entry is the caller and the one inside the array the owner, and here the two
    // differ.
    expect_eq(MASTER_FILE->query_last_socket_check(), ({ denied, "close", ({ fd, this_object(), "0.0.0.0", 0 }) }));
    expect_eq(denied->try_acquire(fd), -7, "acquire refused");
    // Whether something listens on port 1 depends on the machine, so the test rules out no more
    // than the -7 of a refusal.
    expect_eq(socket_connect(fd, "127.0.0.1 1", "r", "r") != -7, 1);
    check = MASTER_FILE->query_last_socket_check();
    expect_eq(check[1..], ({ "connect", ({ fd, this_object(), "127.0.0.1", 1 }) }), "told the address connected to");
    socket_close(fd);
    destruct(denied);
}

void test_dump_format() {
    string *lines = explode(dump_socket_status(), "\n");
    int fd = socket_create(DATAGRAM, "r"), port;
    expect_eq(lines[0], "Fd    State      Mode       Local Address          Remote Address");
    expect_eq(lines[1], "--  ---------  --------  ---------------------  ---------------------");
    expect_eq(socket_line(fd), sprintf("%2d   UNBOUND   DATAGRAM  %-21s  %-21s", fd, "*.*", "*.*"));
    socket_bind(fd, 0);
    port = local_port(fd);
    // Binding fills in the port and leaves the host as "*", while the remote side keeps "*.*".
    expect_eq(socket_line(fd), sprintf("%2d    BOUND    DATAGRAM  %-21s  %-21s", fd, "*." + port, "*.*"));
    socket_close(fd);
}

void test_release_and_acquire() {
    object taker = clone_object(TAKER), third = clone_object(TAKER);
    int fd = socket_create(STREAM, "r");
    expect_eq(socket_acquire(fd, "r", "r", "r"), -31, "acquire without release");
    // Release calls "take" in the receiver and succeeds if that call acquires the socket.
    // Otherwise it returns -31 and the socket stays with its owner.
    expect_eq(socket_release(fd, taker, "take"), 1, "taken over");
    expect_eq(taker->query_result(), 1);
    expect_eq(socket_close(fd), -7, "no longer mine");
    expect_eq(taker->close_socket(fd), 1, "the new owner's");

    // One descriptor serves for the five failed offers that follow, because it comes back after
    // each. The final close returning 1 confirms this.
    fd = socket_create(STREAM, "r");
    taker->set_mode("ignore");
    expect_eq(socket_release(fd, taker, "take"), -31, "not acquired");
    expect_eq(taker->query_result(), "ignored");
    expect_eq(socket_release(fd, taker, (: 0 :)), -31, "a function pointer that does nothing");
    taker->set_mode("release again");
    expect_eq(socket_release(fd, taker, "take"), -31);
    // While the offer is open the taker is not yet the owner, so releasing and closing give it -7.
    expect_eq(taker->query_result(), -7, "the taker does not own it");
    taker->set_mode("pass", third);
    expect_eq(socket_release(fd, taker, "take"), -31);
    expect_eq(taker->query_result(), -7, "released to another object");
    taker->set_mode("close");
    expect_eq(socket_release(fd, taker, "take"), -31);
    expect_eq(taker->query_result(), -7, "the taker may not close it");
    expect_eq(socket_close(fd), 1, "still mine");
    destruct(taker);
    destruct(third);
}

// A released socket whose new owner is destructed closes with it.
void test_owner_destructed() {
    object taker = clone_object(TAKER), maker = clone_object(TAKER);
    // made belongs to maker and acts as the control: it has to stay open when taker is destructed
    // and close when maker is.
    int fd = socket_create(STREAM, "r"), made = maker->make_socket();
    expect_eq(socket_release(fd, taker, "take"), 1);
    destruct(taker);
    expect_eq(state_of(fd), "  CLOSED ", "closed with its new owner");
    expect_eq(state_of(made), " UNBOUND ");
    destruct(maker);
    expect_eq(state_of(made), "  CLOSED ", "closed with its maker");
}

void test_socket_address() {
    int fd = socket_create(STREAM, "r");
    expect_eq(socket_address(fd), "0.0.0.0 0", "no remote end yet");
    expect_eq(socket_address(this_object()), 0, "not interactive");
    socket_close(fd);
    expect_eq(socket_address(fd), 0, "closed");
    expect_eq(socket_address(-1), 0);
}

void test_traffic() { clone_object("/data/sock_runner")->start(); }
