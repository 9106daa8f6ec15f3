// Normalisation of object and file names: leading slashes dropped, double
// slashes refused, trailing ".c" removed, and names too long for the buffer
// refused instead of cut.
#pragma once
#include <cstddef>

// Buffer sizes: names given to the loader, and names that are only looked
// up (lookups and inherited file names).
constexpr size_t LOAD_NAME_SIZE = 200;
constexpr size_t LOOKUP_NAME_SIZE = 2048;

enum strip_result_t { STRIP_OK, STRIP_DOUBLE_SLASH, STRIP_TOO_LONG };

// Writes the normalised form of `name` into `buffer` (of `size` bytes, NUL
// included). On failure the buffer content is unspecified.
strip_result_t strip_name(const char *name, char *buffer, size_t size);
// True when `name`, with its leading slashes skipped, has no double slash.
bool check_name(const char *name);
