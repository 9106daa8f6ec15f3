// The fuzz harness of the fuzz targets: the driver started once in a scratch
// mudlib, and each source loaded, its functions called, call-outs and heart
// beats run for a few seconds, and everything it made destructed again,
// with its call-outs, heart beats and living names, so that every input
// starts from the same tables.
#include "fuzz_driver.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bytecode/instrs.h"
#include "bytecode/program.h"
#include "bytecode/simul_table.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "core/error.h"
#include "core/platform.h"
#include "core/process.h"
#include "core/rc.h"
#include "core/xalloc.h"
#include "interpreter/apply.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "objects/living.h"
#include "objects/master.h"
#include "objects/otable.h"
#include "objects/simul_efun.h"
#include "driver/wiring.h"
#include "objects/simulate.h"
#include "scheduler/call_out.h"
#include "scheduler/heart_beat.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/mapping.h"
#include "values/object.h"
#include "values/stralloc.h"

#if __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define ORVEX_FUZZ_HAS_LSAN 1
#else
#define ORVEX_FUZZ_HAS_LSAN 0
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char *INPUT_OBJECT = "fuzz_input";
constexpr const char *INPUT_FILE = "fuzz_input.c";
constexpr const char *CONFIG_FILE = "fuzz.cfg";
constexpr const char *WRITABLE_DIR = "scratch";
// Functions called per input; destruct attempts of the clean-up.
constexpr int MAX_CALLS = 64;
constexpr int MAX_DESTRUCTS = 100000;
// Seconds the clock moves on after the calls, one backend cycle each, while
// at most MAX_PENDING_CALL_OUTS call-outs wait.
constexpr int CYCLES = 3;
constexpr int MAX_PENDING_CALL_OUTS = 200;

constexpr const char *SCRATCH_PREFIX = "orvex_fuzz_";
constexpr const char *DICT_FLAG = "-dict=";
constexpr const char *ARTIFACT_FLAG = "-artifact_prefix=";
constexpr const char *NO_LEAKS_FLAG = "-detect_leaks=0";

fs::path scratch_dir;

void remove_scratch() {
    std::error_code ec;
    if (!scratch_dir.empty()) fs::remove_all(scratch_dir, ec);
}

// libFuzzer often ends a process without exit handlers; the scratch copies
// of processes that are gone are removed by the next one.
void remove_stale_scratch_dirs() {
    std::error_code ec;
    for (const fs::directory_entry &entry : fs::directory_iterator(fs::temp_directory_path(), ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(SCRATCH_PREFIX, 0) != 0) continue;
        std::string digits = name.substr(strlen(SCRATCH_PREFIX));
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        if (kill(pid_t(std::stol(digits)), 0) == -1 && errno == ESRCH) fs::remove_all(entry.path(), ec);
    }
}

// A private copy of the fuzz mudlib whose debug log goes to /dev/null.
void make_scratch_mudlib() {
    remove_stale_scratch_dirs();
    scratch_dir = fs::temp_directory_path() / (SCRATCH_PREFIX + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(scratch_dir, ec);
    fs::create_directory(scratch_dir);
    atexit(remove_scratch);
    fs::copy(ORVEX_FUZZ_MUDLIB, scratch_dir, fs::copy_options::recursive);
    fs::copy(ORVEX_LPC_TESTS "/data", scratch_dir / "data", fs::copy_options::recursive);
    fs::create_directories(scratch_dir / "log");
    fs::create_directory_symlink("/dev/null", scratch_dir / "log" / "debug.log");
    if (chdir(scratch_dir.c_str()) == -1) {
        perror("chdir");
        exit(1);
    }
}

// The start-up sequence of the driver without flags, preloading and backend.
void start_driver() {
    install_new_handler();
    boot_time = current_time = get_current_time();
    init_usec_clock();
    init_profile_clock();
    set_defaults(CONFIG_FILE);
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
    master_file_name = "secure/master";
    mud_lib = ".";
    set_inc_list(config_str[INCLUDE_DIRS]);
    init_reserve();
    init_num_args();
    init_interpreter();
    add_predefines();
    eval_cost = max_cost;
    bool loaded = run_protected([] {
        init_simul_efun(config_str[SIMUL_EFUN]);
        init_master(config_str[MASTER_FILE]);
    });
    if (!loaded) {
        fprintf(stderr, "fuzz mudlib does not load\n");
        exit(1);
    }
    default_fail_message = make_shared_string("What?\n");
}

bool write_input(const uint8_t *data, size_t size) {
    FILE *f = fopen(INPUT_FILE, "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

// Runs `body` with a fresh budget under a top-level error context; an
// error has already been reported when it arrives here.
template <typename F>
bool guarded(F body) {
    eval_cost = max_cost;
    bool ok = run_protected(body);
    current_object = nullptr;
    command_giver = nullptr;
    return ok;
}

object_t *load_input() {
    object_t *ob = nullptr;
    guarded([&] { ob = int_load_object(INPUT_OBJECT); });
    return ob;
}

// Calls runtime slot `slot` of ob's program with the driver as caller;
// `with_args` passes an int, a string, an array and a mapping.
void call_slot(object_t *ob, int slot, bool with_args) {
    guarded([&] {
        int num_arg = 0;
        if (with_args) {
            push_number(1);
            push_constant_string("fuzz");
            push_refed_array(allocate_array(2));
            push_refed_mapping(allocate_mapping(0));
            num_arg = 4;
        }
        current_object = ob;
        push_control_stack(FRAME_FUNCTION | FRAME_OBJECT_CHANGED);
        current_prog = ob->prog;
        caller_type = ORIGIN_DRIVER;
        csp->num_local_variables = num_arg;
        const function_def_t *def = setup_new_frame(slot);
        previous_ob = nullptr;
        current_object = ob;
        eval_instruction(current_prog->code + def->address);
        pop_stack();
    });
}

void call_functions(object_t *ob) {
    add_ref(ob, "fuzz");
    int calls = 0;
    for (int slot = 0; slot < ob->prog->num_runtime_functions && calls < MAX_CALLS; slot++) {
        if (ob->prog->function_flags[slot] & FN_UNDEFINED) continue;
        if (!strcmp(function_name(ob->prog, slot), GLOBAL_INIT_NAME)) continue;
        for (bool with_args : {false, true}) {
            if (ob->flags & O_DESTRUCTED) break;
            call_slot(ob, slot, with_args);
            calls++;
        }
    }
    free_object(ob, "fuzz");
}

int pending_call_outs() {
    int n = 0;
    for (call_t *chain : call_list)
        for (call_t *cop = chain; cop; cop = cop->next) n++;
    return n;
}

// What the backend does once a second: the due call-outs, then the heart
// beats; each of them runs under its own error context. Call-outs that make
// call-outs multiply with every cycle, so the cycles stop once too many
// wait.
void run_cycles() {
    for (int i = 0; i < CYCLES && pending_call_outs() <= MAX_PENDING_CALL_OUTS; i++) {
        current_time++;
        guarded([] { call_out(); });
        guarded([] { run_heart_beats(call_heart_beat_function); });
    }
}

bool vital(object_t *ob) { return ob == master_ob || ob == simul_efun_ob; }

// The next object to destruct: one without inventory if there is one (so no
// move_or_destruct runs), else any but the master and the simul_efun object.
object_t *next_victim() {
    object_t *any = nullptr;
    for (object_t *ob = obj_list; ob; ob = ob->next_all) {
        if (vital(ob)) continue;
        if (!ob->contains) return ob;
        if (!any) any = ob;
    }
    return any;
}

// Destructs every object the input made and frees them. Their call-outs
// go with them (a destructed object's call-outs would wait until due), and
// whatever the input left on the master and the simul_efun object (a
// call-out or heart beat of a function bound to them, a living name) goes
// too, so that the wheel and the tables are empty for the next input.
void destruct_input_objects() {
    for (int i = 0; i < MAX_DESTRUCTS; i++) {
        object_t *ob = next_victim();
        if (!ob) break;
        guarded([&] { destruct_object(ob); });
    }
    for (object_t *ob : {master_ob, simul_efun_ob}) {
        if (!ob) continue;
        remove_all_call_out(ob);
        set_heart_beat(ob, 0);
        remove_living_name(ob);
    }
    remove_destructed_objects();
    if (pending_call_outs() || num_hb_objs) {
        fprintf(stderr, "fuzz harness: %d call-outs and %d heart beats outlived their objects\n", pending_call_outs(),
                num_hb_objs);
        abort();
    }
}

void empty_writable_dir() {
    std::error_code ec;
    for (const fs::directory_entry &entry : fs::directory_iterator(WRITABLE_DIR, ec)) fs::remove_all(entry.path(), ec);
}

// The driver runs in the scratch mudlib; corpus paths, the dictionary and the
// place for crash files (the start directory unless -artifact_prefix= says)
// are taken as absolute paths from where the fuzzer was started.
void anchor_arguments(int *argc, char ***argv, bool *no_leaks) {
    static std::vector<std::string> texts;
    static std::vector<char *> args;
    fs::path start = fs::current_path();
    bool has_prefix = false;
    for (int i = 0; i < *argc; i++) {
        std::string arg = (*argv)[i];
        if (i > 0 && arg[0] != '-') arg = fs::absolute(arg).string();
        if (arg.rfind(DICT_FLAG, 0) == 0) arg = DICT_FLAG + fs::absolute(arg.substr(strlen(DICT_FLAG))).string();
        if (arg.rfind(ARTIFACT_FLAG, 0) == 0) {
            arg = ARTIFACT_FLAG + fs::absolute(arg.substr(strlen(ARTIFACT_FLAG))).string();
            has_prefix = true;
        }
        if (arg == NO_LEAKS_FLAG) *no_leaks = true;
        texts.push_back(arg);
    }
    if (!has_prefix) texts.push_back(ARTIFACT_FLAG + start.string() + "/");
    for (std::string &t : texts) args.push_back(t.data());
    args.push_back(nullptr);
    *argc = int(texts.size());
    *argv = args.data();
}

}  // namespace

void fuzz_start(int *argc, char ***argv) {
    bool no_leaks = false;
    anchor_arguments(argc, argv, &no_leaks);
    // libFuzzer's -detect_leaks=0 stops its checks after each input; the
    // leak check at exit belongs to the sanitizer. Nothing allocated from
    // here on counts as a leak then, so the one flag covers both.
#if ORVEX_FUZZ_HAS_LSAN
    if (no_leaks) __lsan_disable();
#else
    (void)no_leaks;
#endif
    make_scratch_mudlib();
    start_driver();
}

bool fuzz_guarded(const std::function<void()> &body) { return guarded(body); }

void fuzz_run_source(const uint8_t *data, size_t size) {
    if (!write_input(data, size)) return;
    if (object_t *ob = load_input(); ob && !(ob->flags & O_DESTRUCTED)) call_functions(ob);
    run_cycles();
    destruct_input_objects();
    empty_writable_dir();
}
