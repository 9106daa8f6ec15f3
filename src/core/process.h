// Process-wide state set at start-up and read everywhere: the clocks of the
// driver, the command-line flags, the mudlib and master names, the -D
// predefinitions and the version text.
#pragma once

struct lpc_predef_t {
    char *flag;  // the text after -D
    lpc_predef_t *next;
};

extern long boot_time;
// The driver clock, refreshed by every heart-beat cycle.
extern long current_time;
extern int e_flag;
extern int t_flag;
extern int comp_flag;
extern int no_ip_demon;
extern const char *mud_lib;
extern const char *master_file_name;
// Shared string given to a user whose command matched nothing.
extern char *default_fail_message;
extern lpc_predef_t *lpc_predefs;

// "Orvex <version>"
extern const char *const version_string;

// The driver's stop sequence, installed by the top layer at start-up.
struct process_hooks_t {
    // Stops the driver now with `status` as exit status; never returns.
    void (*shutdown)(int status);
};
extern process_hooks_t process_hooks;

// Stops the driver now through the installed sequence (plain exit without it).
[[noreturn]] void shutdown_orvex(int status);
