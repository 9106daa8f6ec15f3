// Start-up: command line, configuration, internal tables, the mudlib
// directory, the start banner, the simul_efun and master objects, the
// second flag pass, preloading and the hand-over to the backend loop.
#include "driver/main.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "bytecode/instrs.h"
#include "compiler/binaries.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/load_av.h"
#include "core/platform.h"
#include "core/process.h"
#include "core/rc.h"
#include "core/xalloc.h"
#include "driver/backend.h"
#include "driver/shutdown.h"
#include "driver/signals.h"
#include "driver/wiring.h"
#include "efuns/efun_table.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "network/addr_server.h"
#include "objects/master.h"
#include "objects/otable.h"
#include "objects/simul_efun.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/mapping.h"
#include "values/stralloc.h"

static const char *const host_os = "Linux";

static const char *const banner_rule =
    "----------------------------------------------------------------------------";

[[noreturn]] static void startup_exit() {
    fflush(stdout);
    exit(-1);
}

static bool is_flag(const char *arg) { return arg[0] == '-'; }

static const char *find_config_name(int argc, char **argv) {
    for (int i = 1; i < argc; i++)
        if (!is_flag(argv[i])) return argv[i];
    return nullptr;
}

static void add_predef(const char *text) {
    lpc_predef_t *p = static_cast<lpc_predef_t *>(xalloc(sizeof(lpc_predef_t)));
    p->flag = int_alloc_cstring(text);
    p->next = lpc_predefs;
    lpc_predefs = p;
}

// First pass: -D, -N and -m. Returns true when -m changed the directory.
static bool first_flag_pass(int argc, char **argv) {
    bool changed_dir = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!is_flag(arg)) continue;
        switch (arg[1]) {
        case 'D':
            if (!arg[2]) {
                fprintf(stderr, "Illegal flag syntax: %s\n", arg);
                startup_exit();
            }
            add_predef(arg + 2);
            break;
        case 'N':
            no_ip_demon++;
            break;
        case 'm':
            if (chdir(arg + 2) == -1) {
                fprintf(stderr, "Bad mudlib directory: %s\n", arg + 2);
                startup_exit();
            }
            mud_lib = arg + 2;
            changed_dir = true;
            break;
        default:
            break;
        }
    }
    return changed_dir;
}

// Hands the text of a -f flag to the master's flag apply. An error there
// stops the driver; so, with status 0, does a shutdown it requested.
static void call_master_flag(const char *text) {
    bool completed = run_protected([&] {
        push_constant_string(text);
        apply_master_ob("flag", 1);
    });
    if (!completed) {
        debug_message("Error while calling master::flag(\"%s\"), aborting ...\n", text);
        startup_exit();
    }
    if (orvex_is_being_shut_down) {
        debug_message("Shutdown by master object.\n");
        fflush(stdout);
        exit(0);
    }
}

// Second pass, in command-line order: -c -d -e -f -p -t; other flags of the
// first pass and -y are skipped, anything else stops the driver.
static void second_flag_pass(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!is_flag(arg)) continue;
        switch (arg[1]) {
        case 'D':
        case 'N':
        case 'm':
        case 'y':
            break;
        case 'd':
            debug_message("Driver must be compiled with DEBUG on to use -d.\n");
            comp_flag++;
            break;
        case 'c':
            comp_flag++;
            break;
        case 'e':
            e_flag++;
            break;
        case 'p':
            external_port[0].port = atoi(arg + 2);
            break;
        case 't':
            t_flag++;
            break;
        case 'f':
            call_master_flag(arg + 2);
            break;
        default:
            debug_message("Unknown flag: %s\n", arg);
            startup_exit();
        }
    }
}

// Preloading: the master's epilog names the files, and its preload apply
// is called for each string among them, each with a fresh budget. An error
// in epilog ends preloading; an error in one preload skips that file only.
static void preload_objects(int eflag) {
    svalue_t *ret = nullptr;
    bool completed = run_protected([&] {
        push_number(eflag);
        ret = apply_master_ob("epilog", 1);
    });
    if (!completed) return;
    if (!ret || ret == APPLY_NO_MASTER || ret->type != T_ARRAY || !ret->u.arr->size) return;
    debug_message("\nLoading preloaded files ...\n");
    array_t *prefiles = ret->u.arr;
    push_array(prefiles);
    for (int i = 0; i < prefiles->size; i++) {
        if (prefiles->item[i].type != T_STRING) continue;
        eval_cost = max_cost;
        push_some_svalues(&prefiles->item[i], 1);
        safe_apply_master_ob("preload", 1);
    }
    pop_stack();
}

// The default fail message: the configured text and a newline, or "What?\n".
static void set_default_fail_message() {
    const char *text = config_str[DEFAULT_FAIL_MESSAGE];
    if (!*text) {
        default_fail_message = make_shared_string("What?\n");
        return;
    }
    std::string message = std::string(text) + "\n";
    default_fail_message = make_shared_string(message.c_str());
}

static void print_usage() {
    fprintf(stderr, "%s for %s.\n", version_string, host_os);
    fprintf(stderr, "You must specify the configuration filename as an argument.\n");
}

// Cuts a trailing ".c" off the master file value in place and skips its
// leading slashes.
static void set_master_file_name() {
    char *value = config_str[MASTER_FILE];
    size_t len = strlen(value);
    if (len >= 2 && !strcmp(value + len - 2, ".c")) value[len - 2] = '\0';
    while (*value == '/') value++;
    master_file_name = value;
}

int orvex_main(int argc, char **argv) {
    install_new_handler();
    tzset();
    boot_time = get_current_time();
    srand48(boot_time);
    current_time = boot_time;
    init_usec_clock();

    const char *config_name = find_config_name(argc, argv);
    if (!config_name) {
        print_usage();
        startup_exit();
    }
    max_string_length = CONFIG_LINE_MAX;
    set_defaults(config_name);

    printf("Initializing internal tables....\n");
    fflush(stdout);
    init_strings();
    init_otable();
    install_hooks();
    init_identifiers();

    max_cost = config_int[MAX_EVAL_COST];
    reserved_size = config_int[RESERVED_SIZE];
    max_array_size = config_int[MAX_ARRAY_SIZE];
    max_buffer_size = config_int[MAX_BUFFER_SIZE];
    max_mapping_size = config_int[MAX_MAPPING_SIZE];
    max_string_length = config_int[MAX_STRING_LENGTH];

    set_master_file_name();
    mud_lib = config_str[MUD_LIB_DIR];
    set_inc_list(config_str[INCLUDE_DIRS]);

    init_reserve();
    init_load_av();
    init_num_args();
    if (const char *fault = check_efun_table()) fatal("Efun table: %s.\n", fault);
    init_interpreter();

    // Paths on the command line are relative to where the driver started.
    char start_dir[PATH_MAX];
    if (!getcwd(start_dir, sizeof start_dir)) start_dir[0] = '\0';
    bool changed_dir = first_flag_pass(argc, argv);
    if (!changed_dir && chdir(mud_lib) == -1) {
        fprintf(stderr, "Bad mudlib directory: %s\n", mud_lib);
        startup_exit();
    }

    time_t now = time(nullptr);
    debug_message("%s\n%s (%s) starting up on %s - %s\n", banner_rule, config_str[MUD_NAME_IDX], version_string,
                  host_os, ctime(&now));
    init_binaries(argc, argv, start_dir[0] ? start_dir : nullptr);
    add_predefines();
    if (!no_ip_demon && *config_str[ADDR_SERVER_IP])
        init_addr_server(config_str[ADDR_SERVER_IP], config_int[ADDR_SERVER_PORT]);

    eval_cost = max_cost;
    bool loaded = run_protected([] {
        init_simul_efun(config_str[SIMUL_EFUN]);
        init_master(config_str[MASTER_FILE]);
    });
    if (!loaded) {
        debug_message("The simul_efun (%s) and master (%s) objects must be loadable.\n", config_str[SIMUL_EFUN],
                      config_str[MASTER_FILE]);
        startup_exit();
    }

    second_flag_pass(argc, argv);
    if (orvex_is_being_shut_down) {
        fflush(stdout);
        exit(1);
    }
    set_default_fail_message();
    preload_objects(e_flag);
    install_signal_handlers();
    backend();
}
