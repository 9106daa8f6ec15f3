// The macros every compiled file sees: the driver's name and version, the
// first port, the build options of this driver, the mud name and the -D
// definitions of the command line. Defined once at start-up.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/lex_internal.h"
#include "core/process.h"
#include "core/rc.h"

namespace {

// Limits of a -D definition.
constexpr size_t MAX_DEFINE_NAME = 256;
constexpr size_t MAX_DEFINE_VALUE = 4096;  // values of this length or more are refused

#if defined(__clang__)
constexpr const char *BUILD_COMPILER = "clang++ " __clang_version__;
#else
constexpr const char *BUILD_COMPILER = "g++ " __VERSION__;
#endif

#if !defined(__OPTIMIZE__)
constexpr const char *BUILD_OPTIMIZATION = "-O0";
#elif defined(NDEBUG)
constexpr const char *BUILD_OPTIMIZATION = "-O2";
#else
constexpr const char *BUILD_OPTIMIZATION = "-O1";
#endif

struct build_option_t {
    const char *name;
    std::string value;  // empty: the name is a flag
};

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

// The value of __DEFAULT_PRAGMAS__: "PRAGMA_" and the upper-case name of each
// pragma in default_pragmas, joined by " + ", or "0" for none.
std::string default_pragmas_text() {
    std::string text;
    for (const pragma_name_t &p : pragma_names) {
        if (!(default_pragmas & p.bit)) continue;
        if (!text.empty()) text += " + ";
        text += "PRAGMA_";
        for (const char *c = p.name; *c; c++) text += static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    }
    return text.empty() ? "0" : text;
}

// The build options of this driver, in their documented order.
std::vector<build_option_t> build_options() {
    return {
        {"__PACKAGE_UIDS__", ""},
        {"__LOCALS_IN_TRACEBACK__", ""},
        {"__CFG_MAX_LOCAL_VARIABLES__", std::to_string(CFG_MAX_LOCAL_VARIABLES)},
        {"__CALLOUT_HANDLES__", ""},
        {"__SAVE_EXTENSION__", quoted(".o")},
        {"__DEFAULT_PRAGMAS__", default_pragmas_text()},
        {"__CONFIG_FILE_DIR__", quoted(ORVEX_CONFIG_DIR)},
        {"__HEARTBEAT_INTERVAL__", "2000000"},
        {"__COMPRESS_FUNCTION_TABLES__", ""},
        {"__NO_LIGHT__", ""},
        {"__SYSMALLOC__", ""},
        {"__RESTRICTED_ED__", ""},
        {"__ARGUMENTS_IN_TRACEBACK__", ""},
        {"__AUTO_TRUST_BACKBONE__", ""},
        {"__SMALL_STRING_SIZE__", "100"},
        {"__HEART_BEAT_CHUNK__", "64"},
        {"__PACKAGE_CONTRIB__", ""},
        {"__RECEIVE_SNOOP__", ""},
        {"__OLD_ED__", ""},
        {"__CACHE_STATS__", ""},
        {"__LARGE_STRING_SIZE__", "1000"},
        {"__APPLY_CACHE_BITS__", "11"},
        {"__BINARIES__", ""},
        {"__NO_ANSI__", ""},
        {"__SANE_EXPLODE_STRING__", ""},
        {"__CFG_MAX_CALL_DEPTH__", std::to_string(CFG_MAX_CALL_DEPTH)},
        {"__LOG_CATCHES__", ""},
        {"__MAX_SAVE_SVALUE_DEPTH__", "25"},
        {"__MUDLIB_ERROR_HANDLER__", ""},
        {"__CFG_EVALUATOR_STACK_SIZE__", std::to_string(CFG_EVALUATOR_STACK_SIZE)},
        {"__CALLOUT_CYCLE_SIZE__", "512"},
        {"__PACKAGE_SOCKETS__", ""},
        {"__CFG_LIVING_HASH_SIZE__", std::to_string(CFG_LIVING_HASH_SIZE)},
        {"__THIS_PLAYER_IN_CALL_OUT__", ""},
        {"___OPTIONS_H___", ""},
        {"__MESSAGE_BUFFER_SIZE__", "65536"},
        {"__DOING_IMPROVED__", ""},
        {"__STRIP_BEFORE_PROCESS_INPUT__", ""},
        {"__NEXT_MALLOC_DEBUG__", ""},
        {"__AUTO_SETEUID__", ""},
        {"__PROFILE_FUNCTIONS__", ""},
        {"__TRAP_CRASHES__", ""},
        {"__LARGEST_PRINTABLE_STRING__", "8192"},
        {"__PACKAGE_DEVELOP__", ""},
        {"__COMMAND_BUF_SIZE__", "2000"},
        {"__CFG_COMPILER_STACK_SIZE__", std::to_string(CFG_COMPILER_STACK_SIZE)},
        {"__PACKAGE_MATH__", ""},
    };
}

[[noreturn]] void predefine_exit(const char *message) {
    fprintf(stderr, "%s\n", message);
    exit(-1);
}

// One -D text: "name" or "name=value".
void add_command_line_define(const char *text) {
    const char *eq = strchr(text, '=');
    std::string name = eq ? std::string(text, eq) : std::string(text);
    std::string value = eq ? std::string(eq + 1) : std::string();
    if (name.empty() || name.size() > MAX_DEFINE_NAME) predefine_exit("NSIZE exceeded");
    if (value.size() >= MAX_DEFINE_VALUE) predefine_exit("MLEN exceeded");
    add_predefine(name.c_str(), -1, value.c_str());
}

}  // namespace

void add_predefines() {
    add_predefine("ORVEX", -1, "");
    add_predefine("__VERSION__", -1, quoted(version_string).c_str());
    add_predefine("__PORT__", -1, std::to_string(external_port[0].port).c_str());
    for (const build_option_t &o : build_options()) add_predefine(o.name, -1, o.value.c_str());
    add_predefine("__ARCH__", -1, quoted("Linux").c_str());
    add_predefine("__COMPILER__", -1, quoted(BUILD_COMPILER).c_str());
    add_predefine("__OPTIMIZATION__", -1, quoted(BUILD_OPTIMIZATION).c_str());
    add_predefine("DOING_IMPROVED", -1, quoted("1.0").c_str());
    const char *mud_name = config_str[MUD_NAME_IDX] ? config_str[MUD_NAME_IDX] : "";
    add_predefine("MUD_NAME", -1, quoted(mud_name).c_str());
    add_predefine("HAS_ED", -1, "");
    add_predefine("HAS_PRINTF", -1, "");
    add_predefine("HAS_RUSAGE", -1, "");
    // lpc_predefs is newest first; defining oldest first lets a later -D win.
    std::vector<const char *> flags;
    for (lpc_predef_t *p = lpc_predefs; p; p = p->next) flags.push_back(p->flag);
    for (auto it = flags.rbegin(); it != flags.rend(); ++it) add_command_line_define(*it);
}
