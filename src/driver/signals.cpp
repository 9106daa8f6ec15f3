// Signal handlers. Each handler sets a flag, re-installs itself, or ends the
// process through fatal(); none raises an LPC error.
#include "driver/signals.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

#include "core/debug_log.h"
#include "core/error.h"
#include "core/process.h"
#include "driver/shutdown.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/master.h"

static void set_handler(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

static void sig_fpe(int) {}

// The master hears of the shutdown through its crash apply first.
static void sig_usr1(int) {
    push_constant_string("Host machine shutting down");
    push_undefined();
    push_undefined();
    safe_apply_master_ob("crash", 3);
    debug_message("Received SIGUSR1, calling exit(-1)\n");
    exit(-1);
}

// The running evaluation fails with the too-long-evaluation error at its
// next instruction.
static void sig_usr2(int) { eval_cost = 1; }

static void sig_term(int) { fatal("Process terminated"); }
static void sig_int(int) { fatal("Process interrupted"); }
static void sig_iot(int) { fatal("Aborted(IOT)"); }
static void sig_hup(int) { fatal("Hangup!"); }
static void sig_bus(int) { fatal("Bus error"); }
static void sig_segv(int) { fatal("Segmentation fault"); }
static void sig_ill(int) { fatal("Illegal instruction"); }

static void sig_cld(int) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

static void sig_hup_shutdown(int) { start_shutdown_orvex(); }

void install_signal_handlers() {
    set_handler(SIGFPE, sig_fpe);
    set_handler(SIGUSR1, sig_usr1);
    set_handler(SIGUSR2, sig_usr2);
    set_handler(SIGTERM, sig_term);
    set_handler(SIGINT, sig_int);
    // SIGIOT is SIGABRT on Linux: the IOT text is the one in force.
    set_handler(SIGABRT, sig_iot);
    set_handler(SIGHUP, sig_hup);
    set_handler(SIGBUS, sig_bus);
    set_handler(SIGSEGV, sig_segv);
    set_handler(SIGILL, sig_ill);
    set_handler(SIGCHLD, sig_cld);
}

void install_sighup_shutdown() { set_handler(SIGHUP, sig_hup_shutdown); }
