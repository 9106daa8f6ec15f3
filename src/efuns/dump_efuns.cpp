// Diagnostic dumps of the driver's own state: dump_file_descriptors (the
// table of open descriptors), and dump_prog (a program dump) and dumpallobj
// (one line per object) written to files checked for writing.
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "bytecode/disassembler.h"
#include "bytecode/instrs.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "efuns/file.h"
#include "efuns/memory_size.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/simulate.h"
#include "values/object.h"

// Descriptors dump_file_descriptors looks at: 0 up to this, exclusive.
constexpr int DUMP_FD_LIMIT = 1024;
// The file dump_prog writes when none is named.
constexpr const char *PROG_DUMP_FILE = "/PROG_DUMP";
// Most arguments of dump_prog: object, flags, file.
constexpr int DUMP_PROG_MAX_ARGS = 3;
// The file dumpallobj writes when none is named.
constexpr const char *OBJ_DUMP_FILE = "/OBJ_DUMP";

// The type letter of a file mode.
static char type_letter(mode_t mode) {
    if (S_ISFIFO(mode)) return 'p';
    if (S_ISCHR(mode)) return 'c';
    if (S_ISDIR(mode)) return 'd';
    if (S_ISBLK(mode)) return 'b';
    if (S_ISREG(mode)) return 'f';
    if (S_ISLNK(mode)) return 'l';
    if (S_ISSOCK(mode)) return 's';
    return '?';
}

void f_dump_file_descriptors() {
    std::string out = "Fd  Device Number  Inode   Mode    Uid    Gid      Size\n"
                      "--  -------------  -----  ------  -----  -----  ----------\n";
    for (int fd = 0; fd < DUMP_FD_LIMIT; fd++) {
        struct stat st;
        if (fstat(fd, &st) != 0) continue;
        bool device = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
        char line[160];
        snprintf(line, sizeof line, "%2d%13llx%9llu  %c%5o%7u%7u%12lld\n", fd,
                 static_cast<unsigned long long>(device ? st.st_rdev : st.st_dev),
                 static_cast<unsigned long long>(st.st_ino), type_letter(st.st_mode),
                 static_cast<unsigned>(st.st_mode & ~S_IFMT), static_cast<unsigned>(st.st_uid),
                 static_cast<unsigned>(st.st_gid), static_cast<long long>(st.st_size));
        out += line;
    }
    push_malloced_string(int_string_copy_n(out.data(), out.size()));
}

struct file_closer_t {
    void operator()(FILE *f) const { fclose(f); }
};

// dump_prog(object [, flags [, file]]): the program dump of the object's
// program, written to the file (default PROG_DUMP_FILE) after the master's
// write check for "dumpallobj" (which may destruct the object: its program
// is looked up afterwards).
void f_dump_prog() {
    int num_arg = st_num_arg;
    if (num_arg > DUMP_PROG_MAX_ARGS) error("Too many arguments to dump_prog().\n");
    svalue_t *arg = sp - num_arg + 1;
    int flags = 0;
    if (num_arg > 1) {
        if (arg[1].type != T_INT) bad_argument(&arg[1], T_INT, 2, F_DUMP_PROG);
        flags = arg[1].u.number;
    }
    if (num_arg > 2 && arg[2].type != T_STRING) bad_argument(&arg[2], T_STRING, 3, F_DUMP_PROG);
    std::string path;
    bool allowed = num_arg > 2 ? check_valid_path(&arg[2], current_object, "dumpallobj", true, &path)
                                  : check_valid_path(PROG_DUMP_FILE, current_object, "dumpallobj", true, &path);
    if (!allowed) error("Invalid path '%s' for writing.\n", num_arg > 2 ? arg[2].u.string : PROG_DUMP_FILE);
    object_t *ob = arg[0].u.ob;
    program_t *prog = (ob->flags & O_DESTRUCTED) ? nullptr : object_program(ob);
    if (!prog) error("No program for object.\n");
    std::unique_ptr<FILE, file_closer_t> f(fopen(path.c_str(), "w"));
    if (!f) error("Unable to open '/%s' for writing.\n", path.c_str());
    dump_prog(prog, f.get(), flags);
    pop_n_elems(num_arg);
}

// The swap state dumpallobj shows: nothing for a program never swapped.
static const char *swap_state(const object_t *ob) {
    if (ob->flags & O_SWAPPED) return "SWAPPED(out)";
    return ob->swap_num >= 0 ? "SWAPPED(in)" : "";
}

static bool any_hidden_object() {
    for (const object_t *ob = obj_list; ob; ob = ob->next_all)
        if (ob->flags & O_HIDDEN) return true;
    return false;
}

// dumpallobj([file]): the write check and valid_hide run LPC code, so both
// are asked before the object list is walked; the walk itself runs none.
void f_dumpallobj() {
    const char *given = st_num_arg ? sp->u.string : OBJ_DUMP_FILE;
    std::string path;
    bool allowed = st_num_arg ? check_valid_path(sp, current_object, "dumpallobj", true, &path)
                              : check_valid_path(OBJ_DUMP_FILE, current_object, "dumpallobj", true, &path);
    while (*given == '/') given++;
    if (!allowed) error("Invalid path '/%s' for writing.\n", given);
    bool show_hidden = any_hidden_object() && valid_hide(current_object);
    std::unique_ptr<FILE, file_closer_t> f(fopen(path.c_str(), "w"));
    if (!f) error("Unable to open '/%s' for writing.\n", path.c_str());
    for (const object_t *ob = obj_list; ob; ob = ob->next_all) {
        if ((ob->flags & O_HIDDEN) && !show_hidden) continue;
        fprintf(f.get(), "%-20s %i ref %2d %s %s (%d) %s\n", ob->obname, object_memory(ob), int(ob->ref),
                (ob->flags & O_HEART_BEAT) ? "HB" : "  ", ob->super ? ob->super->obname : "--", 0, swap_state(ob));
    }
    if (st_num_arg) pop_stack();
}
