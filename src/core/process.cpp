// Storage of the process-wide start-up state declared in process.h.
#include "core/process.h"

#include <cstdio>
#include <cstdlib>

// Start-up values stay zero or null until set, and stopping the driver tries the installed hook
// before a plain exit.
long boot_time;
long current_time;
int e_flag;
int t_flag;
int comp_flag;
int no_ip_demon;
const char *mud_lib;
const char *master_file_name;
char *default_fail_message;
lpc_predef_t *lpc_predefs;

const char *const version_string = "Orvex " ORVEX_VERSION;

process_hooks_t process_hooks;

void shutdown_orvex(int status) {
    // An installed hook does not return, so the lines below serve a stop without one.
    if (process_hooks.shutdown) process_hooks.shutdown(status);
    fflush(stdout);
    exit(status);
}
