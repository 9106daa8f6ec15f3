// legal_path: the component rules for relative paths.
#include "core/legal_path.h"

#include <cstring>

bool legal_path(const char *path) {
    if (path[0] == '/' || strchr(path, '#')) return false;
    for (const char *p = path;;) {
        if (p[0] == '.' && p[1] == '/') return false;
        if (p[0] == '.' && p[1] == '.' && (p[2] == '/' || p[2] == '\0')) return false;
        p = strchr(p, '/');
        if (!p) return true;
        p++;
    }
}
