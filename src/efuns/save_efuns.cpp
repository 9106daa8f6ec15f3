// The saved-object efuns: save_object and restore_object with their file
// naming and permission checks, and save_variable / restore_variable.
#include <cstring>
#include <string>

#include "core/error.h"
#include "efuns/file.h"
#include "bytecode/instrs.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "values/object.h"
#include "persistence/object_file.h"
#include "persistence/value_text.h"
#include "interpreter/push.h"
#include "values/stralloc.h"

// The save file of `name`: a trailing ".c" is dropped, otherwise a
// trailing ".o", and the save extension is appended (a/b, a/b.c and a/b.o
// all give a/b.o).
static std::string save_file_name(const char *name) {
    std::string file = name;
    auto ends_with = [&file](const char *suffix) {
        size_t n = strlen(suffix);
        return file.size() >= n && file.compare(file.size() - n, n, suffix) == 0;
    };
    if (ends_with(".c")) file.resize(file.size() - 2);
    else if (ends_with(SAVE_EXTENSION)) file.resize(file.size() - strlen(SAVE_EXTENSION));
    return file + SAVE_EXTENSION;
}

// The optional integer flag after the name (0 when not given).
static int optional_flag(int num_arg) { return num_arg > 1 ? sp->u.number : 0; }

void f_save_object() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    int save_zeros = optional_flag(num_arg);
    object_t *ob = current_object;
    int result = 0;
    if (ob && !(ob->flags & O_DESTRUCTED)) {
        std::string path;
        if (!check_valid_path(save_file_name(arg[0].u.string).c_str(), ob, "save_object", true, &path))
            error("Denied write permission in save_object().\n");
        if (!(ob->flags & O_DESTRUCTED)) result = save_object_file(ob, path.c_str(), save_zeros);
    }
    pop_n_elems(num_arg);
    push_number(result);
}

void f_restore_object() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    int keep = optional_flag(num_arg);
    object_t *ob = current_object;
    int result = 0;
    if (ob && !(ob->flags & O_DESTRUCTED)) {
        std::string path;
        if (!check_valid_path(save_file_name(arg[0].u.string).c_str(), ob, "restore_object", false, &path))
            error("Denied read permission in restore_object().\n");
        if (!(ob->flags & O_DESTRUCTED)) result = restore_object_file(ob, path.c_str(), keep);
    }
    pop_n_elems(num_arg);
    push_number(result);
}

void f_save_variable() {
    char *text = save_variable(sp);
    free_svalue(sp, "save_variable");
    sp->type = T_STRING;
    sp->subtype = STRING_MALLOCED;
    sp->u.raw = 0;
    sp->u.string = text;
}

void f_restore_variable() {
    svalue_t value;
    restore_variable(&value, sp->u.const_string, svalue_strlen(sp));
    free_string_svalue(sp);
    *sp = value;
}
