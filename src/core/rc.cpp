// Configuration file reader. The file is copied into one text buffer (a
// leading newline, each kept line followed by an extra newline) and every
// key is then looked up in it: first matching line wins.
#include "core/rc.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/pragma.h"
#include "core/xalloc.h"

char *config_str[NUM_CONFIG_STRS];
int config_int[NUM_CONFIG_INTS];
port_def_t external_port[NUM_EXTERNAL_PORTS];
file_sign_key_t file_sign_key;
int default_pragmas = BUILTIN_DEFAULT_PRAGMAS;

// The file signature key of a configuration without a "file signature key"
// line, so that signatures made before the line existed stay valid.
static constexpr file_sign_key_t DEFAULT_FILE_SIGN_KEY = {
    {0x4f, 0x72, 0x76, 0x21, 0x8c, 0x13, 0xe5, 0x5a, 0x37, 0xb9, 0x02, 0xd4, 0x6e, 0xa1, 0x58, 0xc7},
    0x5a3c96e1,
    0x1f2e3d4c,
};

// A line longer than this, counting its newline, stops the driver.
constexpr size_t CONFIG_LINE_BUF = 480;
constexpr size_t CONFIG_BUF_START = 41400;

enum need_t { NEED_OPTIONAL, NEED_WARNING, NEED_MANDATORY };

struct str_key_t {
    int index;
    const char *key;
    need_t need;
};

// String keys in the order they are read: the global include file first.
static const str_key_t str_keys[] = {
    {GLOBAL_INCLUDE_FILE, "global include file", NEED_OPTIONAL},
    {MUD_NAME_IDX, "name", NEED_MANDATORY},
    {ADDR_SERVER_IP, "address server ip", NEED_OPTIONAL},
    {MUD_LIB_DIR, "mudlib directory", NEED_MANDATORY},
    {BIN_DIR, "binary directory", NEED_MANDATORY},
    {LOG_DIR, "log directory", NEED_MANDATORY},
    {INCLUDE_DIRS, "include directories", NEED_MANDATORY},
    {SAVE_BINARIES, "save binaries directory", NEED_MANDATORY},
    {MASTER_FILE, "master file", NEED_MANDATORY},
    {SIMUL_EFUN, "simulated efun file", NEED_OPTIONAL},
    {SWAP_FILE, "swap file", NEED_MANDATORY},
    {DEBUG_LOG_FILE, "debug log file", NEED_WARNING},
    {DEFAULT_ERROR_MESSAGE, "default error message", NEED_OPTIONAL},
    {DEFAULT_FAIL_MESSAGE, "default fail message", NEED_OPTIONAL},
};

// Integer keys in index order; a null key marks a fixed entry.
static const str_key_t integer_keys[] = {
    {PORT_NUMBER, "port number", NEED_OPTIONAL},
    {ADDR_SERVER_PORT, "address server port", NEED_OPTIONAL},
    {TIME_TO_CLEAN_UP, "time to clean up", NEED_MANDATORY},
    {TIME_TO_RESET, "time to reset", NEED_MANDATORY},
    {TIME_TO_SWAP, "time to swap", NEED_MANDATORY},
    {COMPILER_STACK_SIZE, nullptr, NEED_OPTIONAL},
    {EVALUATOR_STACK_SIZE, nullptr, NEED_OPTIONAL},
    {INHERIT_CHAIN_SIZE, "inherit chain size", NEED_MANDATORY},
    {MAX_EVAL_COST, "maximum evaluation cost", NEED_MANDATORY},
    {MAX_LOCAL_VARIABLES, nullptr, NEED_OPTIONAL},
    {MAX_CALL_DEPTH, nullptr, NEED_OPTIONAL},
    {MAX_ARRAY_SIZE, "maximum array size", NEED_MANDATORY},
    {MAX_BUFFER_SIZE, "maximum buffer size", NEED_MANDATORY},
    {MAX_MAPPING_SIZE, "maximum mapping size", NEED_MANDATORY},
    {MAX_STRING_LENGTH, "maximum string length", NEED_MANDATORY},
    {MAX_BITFIELD_BITS, "maximum bits in a bitfield", NEED_MANDATORY},
    {MAX_BYTE_TRANSFER, "maximum byte transfer", NEED_MANDATORY},
    {MAX_READ_FILE_SIZE, "maximum read file size", NEED_MANDATORY},
    {RESERVED_SIZE, "reserved size", NEED_OPTIONAL},
    {HASH_TABLE_SIZE, "hash table size", NEED_MANDATORY},
    {OBJECT_TABLE_SIZE, "object table size", NEED_MANDATORY},
    {LIVING_HASH_TABLE_SIZE, nullptr, NEED_OPTIONAL},
};

static std::string config_text;

[[noreturn]] static void config_exit() { exit(-1); }

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

static const char *skip_blanks(const char *p) {
    while (is_blank(*p)) p++;
    return p;
}

// Matches `key` followed by " : " at the start of `line`: each blank of the
// pattern matches any run of blanks, including none, but never a line end.
// Returns the position after the colon and its blanks, or null.
static const char *match_key(const char *line, const char *key) {
    const char *p = line;
    for (const char *k = key; *k; k++) {
        if (*k == ' ') {
            p = skip_blanks(p);
        } else if (*p++ != *k) {
            return nullptr;
        }
    }
    p = skip_blanks(p);
    if (*p != ':') return nullptr;
    return skip_blanks(p + 1);
}

// Integer value after the colon, as a decimal number with optional sign;
// out-of-range numbers are clamped to the int range.
static bool parse_int_value(const char *p, int *out) {
    const char *q = p;
    if (*q == '+' || *q == '-') q++;
    if (!isdigit((unsigned char)*q)) return false;
    long long v = strtoll(p, nullptr, 10);
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    *out = int(v);
    return true;
}

static void report_missing(const char *key, need_t need) {
    if (need == NEED_MANDATORY) {
        fprintf(stderr, "*Error in config file.  Missing line:\n\t%s \n", key);
        config_exit();
    }
    if (need == NEED_WARNING) fprintf(stderr, "*Warning: Missing line in config file:\n\t%s \n", key);
}

// Finds the first line that matches `key` and yields a value. For a string
// key the value is the rest of the line (trailing blanks included) and is
// stored in *str; for an integer key the number is stored in *num.
// Returns 1 on a match, 0 otherwise (after reporting by `need`).
static int scan_config_line(const char *key, std::string *str, int *num, need_t need) {
    if (str) str->clear();
    if (num) *num = 0;
    const char *text = config_text.c_str();
    for (const char *nl = strchr(text, '\n'); nl; nl = strchr(nl + 1, '\n')) {
        const char *line = nl + 1;
        if (*line != key[0]) continue;
        const char *value = match_key(line, key);
        if (!value) continue;
        if (str) {
            const char *end = strchr(value, '\n');
            if (end == value) continue;
            str->assign(value, end - value);
            return 1;
        }
        if (parse_int_value(value, num)) return 1;
    }
    report_missing(key, need);
    return 0;
}

static void read_config_file(FILE *fp) {
    config_text.clear();
    config_text.reserve(CONFIG_BUF_START);
    config_text.push_back('\n');
    char line[CONFIG_LINE_BUF];
    while (fgets(line, sizeof line, fp)) {
        size_t len = strlen(line);
        if (len > CONFIG_LINE_MAX) {
            fprintf(stderr, "*Error in config file: line too long:\n%s...\n", line);
            config_exit();
        }
        if (line[0] == '#' || line[0] == '\n') continue;
        config_text.append(line, len);
        config_text.push_back('\n');
    }
}

static void read_external_ports(int first) {
    for (int i = first; i <= NUM_EXTERNAL_PORTS; i++) {
        port_def_t &def = external_port[i - 1];
        def.kind = PORT_NONE;
        def.fd = -1;
        char key[32];
        snprintf(key, sizeof key, "external_port_%i", i);
        std::string value;
        if (!scan_config_line(key, &value, nullptr, NEED_OPTIONAL)) continue;
        char kind[CONFIG_LINE_BUF];
        int port;
        if (sscanf(value.c_str(), "%479s %d", kind, &port) != 2) {
            fprintf(stderr, "Syntax error in port specification\n");
            config_exit();
        }
        if (!strcmp(kind, "telnet")) {
            def.kind = PORT_TELNET;
        } else if (!strcmp(kind, "binary")) {
            def.kind = PORT_BINARY;
        } else if (!strcmp(kind, "ascii")) {
            def.kind = PORT_ASCII;
        } else {
            fprintf(stderr, "Unknown kind of external port: %s\n", kind);
            config_exit();
        }
        def.port = port;
    }
}

// Reads n hexadecimal digits at *p (advancing it) into *out.
static bool parse_hex(const char **p, int n, uint32_t *out) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
        char c = (*p)[i];
        if (!isxdigit((unsigned char)c)) return false;
        v = v << 4 | uint32_t(isdigit((unsigned char)c) ? c - '0' : (tolower((unsigned char)c) - 'a' + 10));
    }
    *p += n;
    *out = v;
    return true;
}

// The optional "file signature key" line: 32 hexadecimal digits of start
// value, then the xor and the add constant as 8 digits each.
static void read_file_sign_key() {
    file_sign_key = DEFAULT_FILE_SIGN_KEY;
    std::string value;
    if (!scan_config_line("file signature key", &value, nullptr, NEED_OPTIONAL)) return;
    file_sign_key_t key;
    const char *p = value.c_str();
    bool ok = true;
    for (uint8_t &b : key.start) {
        uint32_t byte = 0;
        ok = ok && parse_hex(&p, 2, &byte);
        b = uint8_t(byte);
    }
    p = skip_blanks(p);
    ok = ok && parse_hex(&p, 8, &key.state_xor);
    p = skip_blanks(p);
    ok = ok && parse_hex(&p, 8, &key.state_add);
    if (!ok || *skip_blanks(p)) {
        fprintf(stderr, "Syntax error in file signature key\n");
        config_exit();
    }
    file_sign_key = key;
}

// The optional "default pragmas" line: pragma names separated by blanks,
// each one that "#pragma" knows (without "no_"). An unknown name stops the
// driver.
static void read_default_pragmas() {
    default_pragmas = BUILTIN_DEFAULT_PRAGMAS;
    std::string value;
    if (!scan_config_line("default pragmas", &value, nullptr, NEED_OPTIONAL)) return;
    int bits = 0;
    for (const char *p = skip_blanks(value.c_str()); *p; p = skip_blanks(p)) {
        const char *start = p;
        while (*p && !is_blank(*p)) p++;
        std::string name(start, p);
        const pragma_name_t *pragma = find_pragma(name.c_str());
        if (!pragma) {
            std::string known;
            for (const pragma_name_t &n : pragma_names) known += std::string(" ") + n.name;
            fprintf(stderr,
                    "*Error in config file: unknown pragma '%s' in 'default pragmas'; the line lists the pragmas "
                    "that are on, from:%s\n",
                    name.c_str(), known.c_str());
            config_exit();
        }
        bits |= pragma->bit;
    }
    default_pragmas = bits;
}

void set_defaults(const char *filename) {
    for (char *&s : config_str) {
        free(s);
        s = nullptr;
    }
    for (int &n : config_int) n = 0;

    FILE *fp = fopen(filename, "r");
    if (!fp) {
        std::string alt = std::string(ORVEX_CONFIG_DIR) + "/" + filename;
        fp = fopen(alt.c_str(), "r");
        if (fp) fprintf(stderr, "using config file: %s\n", alt.c_str());
    } else {
        fprintf(stderr, "using config file: %s\n", filename);
    }
    if (!fp) {
        fprintf(stderr, "*Error: couldn't find or open config file: '%s'\n", filename);
        config_exit();
    }
    read_config_file(fp);

    std::string value;
    for (const str_key_t &k : str_keys) {
        scan_config_line(k.key, &value, nullptr, k.need);
        if (k.index == GLOBAL_INCLUDE_FILE && !value.empty() && value[0] != '"' && value[0] != '<') {
            fprintf(stderr, "Missing '\"' or '<' around global include file name; adding quotes.\n");
            value = "\"" + value + "\"";
        }
        config_str[k.index] = int_alloc_cstring(value.c_str());
    }

    int first_port = 1;
    for (const str_key_t &k : integer_keys) {
        if (!k.key) continue;
        if (scan_config_line(k.key, nullptr, &config_int[k.index], k.need) && k.index == PORT_NUMBER) {
            external_port[0] = {PORT_TELNET, config_int[PORT_NUMBER], -1};
            first_port = 2;
        }
    }
    read_external_ports(first_port);
    read_file_sign_key();
    read_default_pragmas();

    config_text.clear();
    config_text.shrink_to_fit();
    fclose(fp);

    config_int[COMPILER_STACK_SIZE] = CFG_COMPILER_STACK_SIZE;
    config_int[EVALUATOR_STACK_SIZE] = CFG_EVALUATOR_STACK_SIZE;
    config_int[MAX_LOCAL_VARIABLES] = CFG_MAX_LOCAL_VARIABLES;
    config_int[MAX_CALL_DEPTH] = CFG_MAX_CALL_DEPTH;
    config_int[LIVING_HASH_TABLE_SIZE] = CFG_LIVING_HASH_SIZE;
}
