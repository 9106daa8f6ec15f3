// File efuns: directory listings (get_dir, stat) and file_size. Every
// path an efun hands to the system passes check_valid_path.
#include "efuns/efuns.h"
#include "efuns/file.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/simulate.h"
#include "values/array.h"
#include "values/object.h"
#include "values/stralloc.h"

// Longest path get_dir looks at.
constexpr size_t GET_DIR_PATH_MAX = 1280;
// get_dir flag asking for ({ name, size, modification time }) entries.
constexpr int GET_DIR_LONG = -1;
// Size that long entries give for a directory.
constexpr int DIRECTORY_SIZE = -2;

// One pass with a single point to go back to: the latest "*" and the name
// position its match ends at. Going back to an earlier "*" is never needed
// (any match it allows the latest one allows too), so the work is at most
// the pattern's length times the name's.
bool match_string(const char *pattern, const char *name) {
    const char *star = nullptr, *star_name = nullptr;
    for (;;) {
        bool matched;
        switch (*pattern) {
        case '\0':
            if (!*name) return true;
            matched = false;
            break;
        case '*':
            if (!pattern[1]) return true;
            // A "*" with more pattern after it needs some name left.
            matched = *name != '\0';
            if (matched) {
                star = ++pattern;
                star_name = name;
                continue;
            }
            break;
        case '?':
            matched = *name != '\0';
            if (matched) pattern++, name++;
            break;
        case '\\':
            matched = pattern[1] && *name == pattern[1];
            if (matched) pattern += 2, name++;
            break;
        default:
            matched = *pattern == *name;
            if (matched) pattern++, name++;
            break;
        }
        if (matched) continue;
        // The "*" takes one more character, as long as some name is left
        // after it.
        if (!star || !*++star_name) return false;
        pattern = star;
        name = star_name;
    }
}

// One listing entry: its name, or ({ name, size, modification time }).
struct dir_entry_t {
    std::string name;
    int size;
    int mtime;
};

static dir_entry_t describe(const std::string &full, const std::string &name) {
    struct stat st;
    dir_entry_t e{name, -1, 0};
    if (stat(full.c_str(), &st) == 0) {
        e.size = S_ISDIR(st.st_mode) ? DIRECTORY_SIZE : int(std::min<off_t>(st.st_size, INT32_MAX));
        e.mtime = int(st.st_mtime);
    }
    return e;
}

// Builds the result array (count 1) from the entries, sorted by name.
static array_t *entries_to_array(std::vector<dir_entry_t> &entries, bool long_form) {
    std::sort(entries.begin(), entries.end(),
              [](const dir_entry_t &a, const dir_entry_t &b) { return strcmp(a.name.c_str(), b.name.c_str()) < 0; });
    array_t *result = allocate_array(int(entries.size()));
    for (size_t i = 0; i < entries.size(); i++) {
        svalue_t *slot = &result->item[i];
        if (!long_form) {
            slot->type = T_STRING;
            slot->subtype = STRING_SHARED;
            slot->u.string = make_shared_string(entries[i].name.c_str());
            continue;
        }
        array_t *row = allocate_array(3);
        row->item[0].type = T_STRING;
        row->item[0].subtype = STRING_SHARED;
        row->item[0].u.string = make_shared_string(entries[i].name.c_str());
        row->item[1].u.number = entries[i].size;
        row->item[2].u.number = entries[i].mtime;
        slot->type = T_ARRAY;
        slot->u.arr = row;
    }
    return result;
}

// Lists directory `dir`: every entry but "." and ".." without a pattern,
// exactly the matching ones with one. Null when it cannot be opened.
static array_t *list_directory(const std::string &dir, const char *pattern, bool long_form) {
    DIR *d = opendir(dir.c_str());
    if (!d) return nullptr;
    std::vector<dir_entry_t> entries;
    size_t limit = size_t(array_size_max());
    while (struct dirent *de = readdir(d)) {
        const char *name = de->d_name;
        if (pattern ? !match_string(pattern, name) : (!strcmp(name, ".") || !strcmp(name, ".."))) continue;
        if (entries.size() >= limit) break;
        entries.push_back(long_form ? describe(dir + "/" + name, name) : dir_entry_t{name, 0, 0});
    }
    closedir(d);
    return entries_to_array(entries, long_form);
}

// get_dir on a checked path: an array, or null for "no result".
static array_t *get_dir(std::string path, bool long_form) {
    if (path.size() > GET_DIR_PATH_MAX) path.resize(GET_DIR_PATH_MAX);
    size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    bool cut = false;
    if (path.size() > 1) {
        if (path.back() == '/') {
            path.pop_back();
            cut = true;
        } else if (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0) {
            path.resize(path.size() - 2);
            cut = true;
        }
    } else if (path.empty()) {
        path.push_back('.');
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (cut || path == ".") return list_directory(path, nullptr, long_form);
        std::vector<dir_entry_t> one{describe(path, last)};
        return entries_to_array(one, long_form);
    }
    if (last.empty()) return nullptr;
    return list_directory(dir, last.c_str(), long_form);
}

// Replaces the num_arg arguments on top of the stack by `result` (an array
// with its reference, or null for 0).
static void return_array(int num_arg, array_t *result) {
    pop_n_elems(num_arg);
    if (result)
        push_refed_array(result);
    else
        push_number(0);
}

// get_dir costs one unit of the budget per entry listed.
void f_get_dir() {
    svalue_t *arg = sp - 1;
    std::string path;
    array_t *result = nullptr;
    if (check_valid_path(&arg[0], current_object, "stat", false, &path))
        result = get_dir(path, arg[1].u.number == GET_DIR_LONG);
    return_array(2, result);
    if (result) charge_eval_elements(size_t(result->size));
}

// Load time of the object compiled from file `path`, 0 when none is loaded
// or it is hidden from the caller.
static int load_time_of(const std::string &path) {
    if (path.size() < 2 || path.compare(path.size() - 2, 2, ".c") != 0) return 0;
    object_t *ob = find_object2(path.substr(0, path.size() - 2).c_str());
    if (!ob || !object_visible(ob)) return 0;
    return ob->load_time;
}

void f_stat() {
    svalue_t *arg = sp - 1;
    std::string path;
    array_t *result = nullptr;
    if (check_valid_path(&arg[0], current_object, "stat", false, &path)) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            result = allocate_array(3);
            result->item[0].u.number = int(std::min<off_t>(st.st_size, INT32_MAX));
            result->item[1].u.number = int(st.st_mtime);
            result->item[2].u.number = load_time_of(path);
        } else {
            result = get_dir(path, arg[1].u.number == GET_DIR_LONG);
        }
    }
    return_array(2, result);
}

void f_file_size() {
    std::string path;
    int size = -1;
    if (check_valid_path(sp, current_object, "file_size", false, &path)) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0)
            size = S_ISDIR(st.st_mode) ? DIRECTORY_SIZE : int(std::min<off_t>(st.st_size, INT32_MAX));
    }
    pop_stack();
    push_number(size);
}
