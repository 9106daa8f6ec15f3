// check_valid_path: the master's answer for a path, the path's shape, and
// for writes the rule that a symbolic link may not lead out of the mudlib.
#include "objects/valid_path.h"

#include <cstdlib>
#include <string_view>
#include <sys/stat.h>

#include "core/legal_path.h"
#include "interpreter/push.h"
#include "objects/master.h"
#include "values/object.h"
#include "values/stralloc.h"

// Resolved form of `path` (every symbolic link followed), or "" when it
// cannot be resolved.
static std::string resolved(const std::string &path) {
    char *real = realpath(path.c_str(), nullptr);
    if (!real) return "";
    std::string r = real;
    free(real);
    return r;
}

// True when writing to `path` cannot leave the mudlib directory: the path,
// or else its nearest existing ancestor, resolves to a place inside it. An
// existing path that cannot be resolved (a dangling link) does not qualify.
static bool stays_inside_for_write(std::string path) {
    std::string root = resolved(".");
    if (root.empty()) return false;
    struct stat st;
    while (lstat(path.c_str(), &st) != 0) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            path = ".";
            break;
        }
        path.resize(slash);
    }
    std::string real = resolved(path);
    if (real.empty()) return false;
    if (root == "/" || real == root) return true;
    return real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/';
}

// check_valid_path on the caller's bytes.
static bool check_path_bytes(std::string_view given, object_t *ob, const char *call_fun, bool write,
                             std::string *result) {
    if (!ob || (ob->flags & O_DESTRUCTED)) return false;
    if (given.find('\0') != std::string_view::npos) return false;
    std::string chosen(given);
    check_stack_room(3);
    push_malloced_string(int_string_copy_n(given.data(), given.size()));
    push_object(ob);
    push_constant_string(call_fun);
    svalue_t *answer = apply_master_ob(write ? "valid_write" : "valid_read", 3);
    if (answer && answer != APPLY_NO_MASTER) {
        if (answer->type == T_INT && answer->u.number == 0) return false;
        if (answer->type == T_STRING) chosen.assign(answer->u.string, svalue_strlen(answer));
    }
    if (!chosen.empty() && chosen[0] == '/') chosen.erase(0, 1);
    if (chosen.empty()) chosen = ".";
    if (!legal_path(chosen)) return false;
    if (write && !stays_inside_for_write(chosen)) return false;
    *result = chosen;
    return true;
}

bool check_valid_path(const svalue_t *path, object_t *ob, const char *call_fun, bool write, std::string *result) {
    return check_path_bytes(std::string_view(path->u.const_string, svalue_strlen(path)), ob, call_fun, write,
                            result);
}

bool check_valid_path(const char *path, object_t *ob, const char *call_fun, bool write, std::string *result) {
    return check_path_bytes(path, ob, call_fun, write, result);
}
