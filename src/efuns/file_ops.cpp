// File system efuns that change names rather than contents: rm, mkdir,
// rmdir, rename, link and cp. Every path passes check_valid_path for
// writing (cp reads its source); a destination that is a directory means
// "into it", and the path so composed is checked again.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "bytecode/instrs.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "efuns/fd_io.h"
#include "efuns/file.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/master.h"

// Permission bits of new directories, before the creation mask.
constexpr mode_t MKDIR_MODE = 0770;
// Block sizes of the copy made by a rename across file systems and by cp.
constexpr size_t MOVE_COPY_BLOCK = 8192;
constexpr size_t CP_BLOCK = 128;

// Results of cp.
enum : int {
    CP_DONE = 1,
    CP_BAD_SOURCE = -1,
    CP_BAD_DESTINATION = -2,
    CP_FAILED = -3,
};

// The last component of a path.
static std::string last_component(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

static bool is_directory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// When the checked destination *to is a directory, makes it the path of
// `from`'s last component inside it, checked again for writing by
// `operation`. False when that path is refused.
static bool into_directory(const std::string &from, std::string *to, const char *operation) {
    if (!is_directory(*to)) return true;
    std::string inside = *to == "." ? "" : *to + "/";
    std::string composed = "/" + inside + last_component(from);
    return check_valid_path(composed.c_str(), current_object, operation, true, to);
}

// Runs a system call on a path checked for writing by `operation`; 1 when
// it succeeded, 0 when refused or failed.
static int checked_call(const char *operation, int (*call)(const std::string &)) {
    std::string path;
    int result = check_valid_path(sp, current_object, operation, true, &path) && call(path) == 0;
    pop_stack();
    return result;
}

void f_rm() {
    int result = checked_call("remove_file", [](const std::string &p) { return unlink(p.c_str()); });
    push_number(result);
}

void f_mkdir() {
    int result = checked_call("mkdir", [](const std::string &p) { return mkdir(p.c_str(), MKDIR_MODE); });
    push_number(result);
}

void f_rmdir() {
    int result = checked_call("rmdir", [](const std::string &p) { return rmdir(p.c_str()); });
    push_number(result);
}

// ---- rename and link ----

// Copies regular file `from` (status *st) to `to` for a rename across file
// systems: an existing `to` is removed first, the new one gets from's
// permission bits. On any failure the partial copy is removed; false then.
static bool copy_across(const std::string &from, const struct stat *st, const std::string &to) {
    struct stat in_st;
    if (!S_ISREG(st->st_mode)) return false;
    scoped_fd_t in(open_regular(from.c_str(), &in_st));
    if (in.fd < 0) return false;
    if (unlink(to.c_str()) != 0 && errno != ENOENT) return false;
    scoped_fd_t out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st->st_mode & 07777));
    if (out.fd < 0) return false;
    char block[MOVE_COPY_BLOCK];
    bool ok = true;
    for (;;) {
        ssize_t n = read_next(in.fd, block, sizeof block);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!write_all(out.fd, block, size_t(n), -1)) {
            ok = false;
            break;
        }
    }
    ok = out.close_now() && ok;
    if (!ok) unlink(to.c_str());
    return ok;
}

// A symbolic link at `to` that leads to `from`, both relative to the mudlib
// directory: the target climbs out of to's directory first, so the link
// stays right wherever the mudlib lives.
static int symlink_inside(const std::string &from, const std::string &to) {
    std::string target;
    size_t slash = to.rfind('/');
    if (slash != std::string::npos) {
        for (size_t at = 0; at < slash;) {
            size_t next = to.find('/', at);
            if (next > slash) next = slash;
            if (next > at) target += "../";
            at = next + 1;
        }
    }
    target += from;
    return symlink(target.c_str(), to.c_str());
}

// rename(from, to), or with `hard_link` link(from, to), once the master
// agreed: 0 on success, 1 on a refusal or a failed copy. Raises the errors
// of a missing source, a destination that is the source or a directory,
// and of a failed system call.
static int move_or_link(const svalue_t *from_arg, const svalue_t *to_arg, bool hard_link) {
    std::string from, to;
    if (!check_valid_path(from_arg, current_object, "rename", true, &from)) return 1;
    if (!check_valid_path(to_arg, current_object, "rename", true, &to)) return 1;
    while (from.size() > 1 && from.back() == '/') from.pop_back();
    if (!into_directory(from, &to, "rename")) return 1;
    struct stat from_st, to_st;
    if (lstat(from.c_str(), &from_st) != 0) error("/%s: lstat failed\n", from.c_str());
    if (lstat(to.c_str(), &to_st) == 0) {
        if (to_st.st_dev == from_st.st_dev && to_st.st_ino == from_st.st_ino)
            error("`/%s' and `/%s' are the same file", from.c_str(), to.c_str());
        if (S_ISDIR(to_st.st_mode)) error("/%s: cannot overwrite directory", to.c_str());
    } else if (errno != ENOENT) {
        error("/%s: unknown error\n", to.c_str());
    }
    if ((hard_link ? link(from.c_str(), to.c_str()) : rename(from.c_str(), to.c_str())) == 0) return 0;
    if (errno == EXDEV && hard_link) {
        if (symlink_inside(from, to) == 0) return 0;
    } else if (errno == EXDEV) {
        if (!copy_across(from, &from_st, to)) return 1;
        if (unlink(from.c_str()) != 0) error("cannot remove `/%s'", from.c_str());
        return 0;
    }
    if (hard_link) error("cannot link `/%s' to `/%s'\n", from.c_str(), to.c_str());
    error("cannot move `/%s' to `/%s'\n", from.c_str(), to.c_str());
}

void f_rename() {
    int result = move_or_link(sp - 1, sp, false);
    pop_2_elems();
    push_number(result);
}

// The master's valid_link decides first: a master that answers 0 or lacks
// the function refuses, and the result is then 1 like any failed link.
void f_link() {
    check_stack_room(2);
    svalue_t *from = sp - 1, *to = sp;
    assign_svalue_no_free(++sp, from);
    assign_svalue_no_free(++sp, to);
    svalue_t *answer = apply_master_ob("valid_link", 2);
    int result = master_allows(answer, false) ? move_or_link(from, to, true) : 1;
    pop_2_elems();
    push_number(result);
}

// ---- cp ----

// Copies the open source to the open destination in CP_BLOCK pieces;
// CP_DONE, or CP_FAILED after logging the failing side.
static int copy_blocks(int in, int out) {
    char block[CP_BLOCK];
    for (;;) {
        ssize_t n = read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            debug_message("System Error: copy_file: read:%s\n", strerror(errno));
            return CP_FAILED;
        }
        if (n == 0) return CP_DONE;
        if (!write_all(out, block, size_t(n), -1)) {
            debug_message("System Error: copy_file: write:%s\n", strerror(errno));
            return CP_FAILED;
        }
    }
}

// cp(from, to): see the CP_* results. A destination that is the source
// itself is refused before it could be truncated.
static int copy_file(const svalue_t *from_arg, const svalue_t *to_arg) {
    std::string from, to;
    if (!check_valid_path(from_arg, current_object, "move_file", false, &from)) return CP_BAD_SOURCE;
    struct stat from_st, to_st;
    scoped_fd_t in(open_regular(from.c_str(), &from_st));
    if (in.fd < 0) return CP_BAD_SOURCE;
    if (!check_valid_path(to_arg, current_object, "move_file", true, &to)) return CP_BAD_DESTINATION;
    if (!into_directory(from, &to, "move_file")) return CP_BAD_DESTINATION;
    if (stat(to.c_str(), &to_st) == 0 && to_st.st_dev == from_st.st_dev && to_st.st_ino == from_st.st_ino)
        return CP_BAD_DESTINATION;
    scoped_fd_t out(open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, from_st.st_mode & 0777));
    if (out.fd < 0) return CP_BAD_DESTINATION;
    int result = copy_blocks(in.fd, out.fd);
    if (!out.close_now() && result == CP_DONE) {
        debug_message("System Error: copy_file: write:%s\n", strerror(errno));
        result = CP_FAILED;
    }
    return result;
}

void f_cp() {
    int result = copy_file(sp - 1, sp);
    pop_2_elems();
    push_number(result);
}
