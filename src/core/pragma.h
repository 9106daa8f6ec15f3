// The compile pragmas: their bits and names, shared by "#pragma" in source
// files and the "default pragmas" configuration line, and the set a file
// starts with when the configuration names none.
#pragma once
#include <cstring>

// Pragma bits (#pragma name sets, #pragma no_name clears).
enum : int {
    PRAGMA_STRICT_TYPES = 0x01,
    PRAGMA_WARNINGS = 0x02,
    PRAGMA_SAVE_TYPES = 0x04,
    PRAGMA_SAVE_BINARY = 0x08,
    PRAGMA_OPTIMIZE = 0,
    PRAGMA_ERROR_CONTEXT = 0x20,
};
constexpr int BUILTIN_DEFAULT_PRAGMAS = PRAGMA_STRICT_TYPES | PRAGMA_WARNINGS | PRAGMA_SAVE_BINARY;

struct pragma_name_t {
    const char *name;
    int bit;
};
// In the order __DEFAULT_PRAGMAS__ lists the bits.
inline constexpr pragma_name_t pragma_names[] = {
    {"warnings", PRAGMA_WARNINGS},       {"strict_types", PRAGMA_STRICT_TYPES},
    {"save_types", PRAGMA_SAVE_TYPES},   {"save_binary", PRAGMA_SAVE_BINARY},
    {"optimize", PRAGMA_OPTIMIZE},       {"show_error_context", PRAGMA_ERROR_CONTEXT},
};

// The entry of the pragma called `name`, or null.
inline const pragma_name_t *find_pragma(const char *name) {
    for (const pragma_name_t &p : pragma_names)
        if (!strcmp(p.name, name)) return &p;
    return nullptr;
}
