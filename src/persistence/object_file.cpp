// Saved object files: which variables take part and in what order, writing
// a temporary file that is renamed over the old one, and reading a file
// back line by line with the value reader of value_text.
#include "persistence/object_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bytecode/program.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "interpreter/interpret.h"
#include "values/object.h"
#include "persistence/value_text.h"
#include "values/stralloc.h"

// Pending output is written out once it reaches this size.
constexpr size_t SAVE_FLUSH_SIZE = 64 * 1024;

namespace {

// Calls f(name, index) for every saved variable of an object of prog, in
// save order; `offset` is the index of prog's first variable.
template <class F>
void for_saved_variables(const program_t *prog, int offset, F &f) {
    for (int i = 0; i < prog->num_inherits; i++) {
        const inherit_entry_t &inh = prog->inherits[i];
        if (inh.inherit_modifiers & MOD_STATIC) continue;
        for_saved_variables(inh.program, offset + inh.variable_offset, f);
    }
    int own = offset + prog->num_variables - prog->num_own_variables;
    for (int i = 0; i < prog->num_own_variables; i++) {
        if (prog->variable_types[i] & MOD_STATIC) continue;
        f(prog->variable_names[i], own + i);
    }
}

// The temporary file of a save: closed, and removed unless it was renamed
// into place, however the save ends. A file it could not open is not its.
struct temp_file_t {
    std::string path;
    int fd = -1;
    bool opened = false;
    bool renamed = false;
    ~temp_file_t() {
        if (fd >= 0) close(fd);
        if (opened && !renamed) unlink(path.c_str());
    }
};

// Writes all of text to fd; false (errno set) on failure.
bool write_all(int fd, const std::string &text) {
    const char *p = text.data();
    size_t left = text.size();
    while (left) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// Writes the header and the variable lines; false (errno set) when a write
// fails, which stops the writing.
bool write_variables(object_t *ob, int fd, int save_zeros) {
    std::string out = "#/";
    out += object_program(ob)->name;
    out += '\n';
    bool ok = true;
    auto line = [&](const char *name, int index) {
        if (!ok) return;
        const svalue_t *v = &ob->variables[index];
        if (!save_zeros && svalue_saves_as_zero(v)) return;
        out += name;
        out += ' ';
        save_svalue_append(v, &out);
        out += '\n';
        if (out.size() >= SAVE_FLUSH_SIZE) {
            ok = write_all(fd, out);
            out.clear();
        }
    };
    for_saved_variables(object_program(ob), 0, line);
    return ok && write_all(fd, out);
}

int find_variable_in(const program_t *prog, const char *shared_name, int offset, int modifiers, int *type) {
    for (int i = 0; i < prog->num_inherits; i++) {
        const inherit_entry_t &inh = prog->inherits[i];
        int found = find_variable_in(inh.program, shared_name, offset + inh.variable_offset,
                                     modifiers | inh.inherit_modifiers, type);
        if (found >= 0) return found;
    }
    for (int i = 0; i < prog->num_own_variables; i++) {
        if (prog->variable_names[i] != shared_name) continue;
        *type = prog->variable_types[i] | modifiers;
        return offset + prog->num_variables - prog->num_own_variables + i;
    }
    return -1;
}

[[noreturn]] void value_format_error(restore_error_t kind, const char *name) {
    static const char *const kinds[] = {"", "general", "numeric", "array", "mapping", "string", "class"};
    error("restore_object(): Illegal %s format while restoring %s.\n", kinds[kind], name);
}

// Restores one "name value" line (not a comment).
void restore_line(object_t *ob, const char *line, size_t len) {
    const char *space = static_cast<const char *>(memchr(line, ' ', std::min(len, MAX_SAVED_NAME_LENGTH + 1)));
    if (!space) error("restore_object(): Illegal file format.\n");
    char name[MAX_SAVED_NAME_LENGTH + 1];
    size_t name_len = size_t(space - line);
    memcpy(name, line, name_len);
    name[name_len] = '\0';
    const char *shared = findstring(name);
    if (!shared) return;
    int type;
    int index = find_global_variable(object_program(ob), shared, &type);
    if (index < 0 || (type & MOD_STATIC)) return;
    svalue_t value;
    const char *text = space + 1;
    if (restore_error_t e = restore_svalue(text, size_t(line + len - text), &value)) value_format_error(e, name);
    free_svalue(&ob->variables[index], "restore_object");
    ob->variables[index] = value;
}

// Makes ob the current object until the end of the scope.
struct current_object_scope_t {
    object_t *saved;
    explicit current_object_scope_t(object_t *ob) : saved(current_object) { current_object = ob; }
    ~current_object_scope_t() { current_object = saved; }
};

// The whole file at path, or false when it cannot be read or is empty.
bool read_whole_file(const char *path, std::string *text) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    if (ok) {
        text->resize(size_t(st.st_size));
        size_t got = 0;
        while (got < text->size()) {
            ssize_t n = read(fd, text->data() + got, text->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        text->resize(got);
        ok = got > 0;
    }
    close(fd);
    return ok;
}

}  // namespace

int find_global_variable(const program_t *prog, const char *name, int *type) {
    return find_variable_in(prog, name, 0, 0, type);
}

void clear_non_statics(object_t *ob) {
    auto clear = [ob](const char *, int index) {
        free_svalue(&ob->variables[index], "clear_non_statics");
        ob->variables[index] = const0u;
    };
    for_saved_variables(object_program(ob), 0, clear);
}

int save_object_file(object_t *ob, const char *path, int save_zeros) {
    auto check_depth = [ob](const char *, int index) { svalue_save_size(&ob->variables[index]); };
    for_saved_variables(object_program(ob), 0, check_depth);

    temp_file_t temp;
    temp.path = std::string(path) + SAVE_TEMP_SUFFIX;
    temp.fd = open(temp.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (temp.fd < 0) error("Could not open /%s for a save.\n", temp.path.c_str());
    temp.opened = true;

    bool ok = write_variables(ob, temp.fd, save_zeros) && fsync(temp.fd) == 0;
    if (!ok) debug_message("System Error: %s:%s\n", "save_object: fprintf", strerror(errno));
    int closed = close(temp.fd);
    temp.fd = -1;
    if (closed != 0) {
        debug_message("System Error: %s:%s:%s\n", "save_object", temp.path.c_str(), strerror(errno));
        ok = false;
    }
    if (!ok) {
        debug_message("Failed to completely save file. Disk could be full.\n");
        return 0;
    }
    if (rename(temp.path.c_str(), path) != 0) {
        debug_message("System Error: %s:%s\n", "save_object", strerror(errno));
        debug_message("Failed to rename /%s to /%s\n", temp.path.c_str(), path);
        debug_message("Failed to save object!\n");
        return 0;
    }
    temp.renamed = true;
    return 1;
}

void restore_object_from_text(object_t *ob, const char *text, size_t len) {
    if (const void *nul = memchr(text, '\0', len)) len = size_t(static_cast<const char *>(nul) - text);
    const char *end = text + len;
    for (const char *p = text; p < end;) {
        const char *nl = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
        const char *line_end = nl ? nl : end;
        if (p == line_end || *p != '#') restore_line(ob, p, size_t(line_end - p));
        p = nl ? nl + 1 : end;
    }
}

int restore_object_file(object_t *ob, const char *path, int keep) {
    std::string text;
    if (!read_whole_file(path, &text)) return 0;
    current_object_scope_t scope(ob);
    if (!keep) clear_non_statics(ob);
    restore_object_from_text(ob, text.data(), text.size());
    return 1;
}
