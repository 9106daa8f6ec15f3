// Network test harness: a driver started on free loopback ports with a copy
// of the fixture mudlib (tests/net/mudlib) in a scratch directory, and a
// socket client that waits for expected bytes with a deadline.
#pragma once
#include <string>
#include <vector>

#include "../unit/driver_process.h"

// How long a test waits for bytes it expects.
constexpr int NET_DEADLINE_MS = 10000;

// A driver serving a copy of the fixture mudlib. Port 1 is a telnet port;
// with `extra_ports` an ascii and a binary port follow.
struct net_driver_t {
    scratch_dir_t dir;
    int port = 0;
    int ascii_port = 0;
    int binary_port = 0;
    driver_proc_t proc{-1, -1, -1};
    bool stopped = false;
    driver_run_t result;

    // Flags given before the configuration file name.
    std::vector<std::string> extra_args;

    // config_lines are added to the configuration file.
    explicit net_driver_t(bool extra_ports = false, const std::string &config_lines = "");
    ~net_driver_t();
    // Starts the driver and waits until its telnet port accepts.
    void start();
    // Ends it through a user's shutdown command (or SIGKILL after the
    // deadline) and collects its exit status and output.
    driver_run_t stop();
    // Waits for the driver to exit by itself.
    driver_run_t wait_exit();
    std::string debug_log() const;
    // Waits until the debug log contains `text`.
    bool log_has(const std::string &text, int timeout_ms = NET_DEADLINE_MS) const;
    // A file in the mudlib (for the master's switches).
    void touch(const std::string &mudlib_path) const;
};

// A loopback port nobody listens on at the moment.
int free_port();

// One TCP client connection.
struct net_client_t {
    int fd = -1;
    std::string pending;  // bytes received but not yet taken

    net_client_t() = default;
    // Connects to 127.0.0.1:port; with rcvbuf > 0 the receive buffer is set
    // before connecting.
    explicit net_client_t(int port, int rcvbuf = 0);
    ~net_client_t();
    net_client_t(const net_client_t &) = delete;
    net_client_t &operator=(const net_client_t &) = delete;

    void send(const std::string &bytes) const;
    // Receives until the bytes taken so far end with `marker` and returns
    // them (marker included); what came after stays pending. Returns what
    // arrived (without the marker) when the deadline passes or the peer
    // closes first.
    std::string read_until(const std::string &marker, int timeout_ms = NET_DEADLINE_MS);
    // Receives until the peer closes; returns everything not yet taken.
    std::string read_to_close(int timeout_ms = NET_DEADLINE_MS);
    // True when nothing more arrives within ms milliseconds.
    bool quiet_for(int ms);
    void close_now();
};

// A connected user of the fixture, past its welcome line.
struct net_user_t : net_client_t {
    // rcvbuf as for net_client_t.
    explicit net_user_t(int port, int rcvbuf = 0);
    // Sends a command line and returns the reply up to the prompt "> ".
    std::string command(const std::string &line);
};

// The telnet negotiation every new telnet user gets first.
extern const std::string DO_TTYPE_DO_NAWS;
