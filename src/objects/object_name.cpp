// Object name normalisation (strip_name, check_name).
#include "objects/object_name.h"

#include <cstring>

// Reduces names to one spelling by skipping leading slashes first, so only double slashes further
// in are refused.
strip_result_t strip_name(const char *name, char *buffer, size_t size) {
    while (*name == '/') name++;
    size_t len = strlen(name);
    for (size_t i = 1; i < len; i++)
        if (name[i] == '/' && name[i - 1] == '/') return STRIP_DOUBLE_SLASH;
    while (len > 2 && name[len - 2] == '.' && name[len - 1] == 'c') len -= 2;
    // Tested after the suffixes are cut, so "a.c.c" needs just two bytes.
    if (len >= size) return STRIP_TOO_LONG;
    memcpy(buffer, name, len);
    buffer[len] = '\0';
    return STRIP_OK;
}

bool check_name(const char *name) {
    while (*name == '/') name++;
    return !strstr(name, "//");
}
