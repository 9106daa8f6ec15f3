// Process-wide state of the driver core and the start-up sequence.
#pragma once

struct lpc_predef_t {
    char *flag;  // the text after -D
    lpc_predef_t *next;
};

extern long boot_time;
extern long current_time;
extern int e_flag;
extern int t_flag;
extern int comp_flag;
extern int no_ip_demon;
extern int max_cost;
extern int eval_cost;
extern const char *mud_lib;
extern const char *master_file_name;
extern char *default_fail_message;
extern lpc_predef_t *lpc_predefs;

// "Orvex <version>"
extern const char *const version_string;

// Runs the driver: start-up, then the backend loop. Returns only through exit.
int orvex_main(int argc, char **argv);
