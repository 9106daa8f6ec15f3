// The configuration file: read once at start-up into config_str and
// config_int.
#pragma once
#include <cstddef>
#include <cstdint>

// Longest line of the configuration file.
constexpr size_t CONFIG_LINE_MAX = 120;

// String entries (indices 0..13 of get_config).
enum {
    MUD_NAME_IDX,
    ADDR_SERVER_IP,
    MUD_LIB_DIR,
    BIN_DIR,
    LOG_DIR,
    INCLUDE_DIRS,
    SAVE_BINARIES,
    MASTER_FILE,
    SIMUL_EFUN,
    SWAP_FILE,
    DEBUG_LOG_FILE,
    DEFAULT_ERROR_MESSAGE,
    DEFAULT_FAIL_MESSAGE,
    GLOBAL_INCLUDE_FILE,
    NUM_CONFIG_STRS
};

// Integer entries; get_config index is BASE_CONFIG_INT + the entry.
enum {
    PORT_NUMBER,
    ADDR_SERVER_PORT,
    TIME_TO_CLEAN_UP,
    TIME_TO_RESET,
    TIME_TO_SWAP,
    COMPILER_STACK_SIZE,
    EVALUATOR_STACK_SIZE,
    INHERIT_CHAIN_SIZE,
    MAX_EVAL_COST,
    MAX_LOCAL_VARIABLES,
    MAX_CALL_DEPTH,
    MAX_ARRAY_SIZE,
    MAX_BUFFER_SIZE,
    MAX_MAPPING_SIZE,
    MAX_STRING_LENGTH,
    MAX_BITFIELD_BITS,
    MAX_BYTE_TRANSFER,
    MAX_READ_FILE_SIZE,
    RESERVED_SIZE,
    HASH_TABLE_SIZE,
    OBJECT_TABLE_SIZE,
    LIVING_HASH_TABLE_SIZE,
    NUM_CONFIG_INTS
};

constexpr int BASE_CONFIG_INT = NUM_CONFIG_STRS;

// The fixed entries of this build.
constexpr int CFG_COMPILER_STACK_SIZE = 200;
constexpr int CFG_EVALUATOR_STACK_SIZE = 1000;
constexpr int CFG_MAX_LOCAL_VARIABLES = 40;
constexpr int CFG_MAX_CALL_DEPTH = 50;
constexpr int CFG_LIVING_HASH_SIZE = 1024;

// Listening ports.
enum { PORT_NONE, PORT_TELNET, PORT_BINARY, PORT_ASCII };
constexpr int NUM_EXTERNAL_PORTS = 5;

struct port_def_t {
    int kind;
    int port;
    int fd;
};

// Bytes in the start value of a file signature.
constexpr int FILE_SIGN_LENGTH = 16;

// The key of the file signatures made by file_crypt and checked by
// file_valid: the start value and the two constants that advance the mixing
// state. Taken from the optional "file signature key" line (32, 8 and 8
// hexadecimal digits), else the built-in key.
struct file_sign_key_t {
    uint8_t start[FILE_SIGN_LENGTH];
    uint32_t state_xor;
    uint32_t state_add;
};

// The pragmas every compiled file starts with: the pragma names of the
// optional "default pragmas" line, else BUILTIN_DEFAULT_PRAGMAS (core/pragma.h).
extern int default_pragmas;

extern char *config_str[NUM_CONFIG_STRS];
extern int config_int[NUM_CONFIG_INTS];
extern port_def_t external_port[NUM_EXTERNAL_PORTS];
extern file_sign_key_t file_sign_key;

// Reads the configuration file; on any error prints its message on stderr
// and exits with status -1.
void set_defaults(const char *filename);

