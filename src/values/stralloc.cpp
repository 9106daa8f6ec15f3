// Shared and malloced strings.
#include "values/stralloc.h"

#include <cstring>

#include "core/xalloc.h"

int max_string_length = 120;

char *int_alloc_cstring(const char *s) {
    size_t len = strlen(s);
    char *p = static_cast<char *>(xalloc(len + 1));
    memcpy(p, s, len + 1);
    return p;
}
