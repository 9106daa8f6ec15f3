// #include: the include search list, path resolution (normalised and held
// inside the mudlib root before anything is checked or opened), the stack
// of open includes and the file runs of the line accounting.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "compiler/lex_internal.h"
#include "values/stralloc.h"

namespace {

constexpr size_t MAX_INCLUDE_NAME = 924;  // from the opening character to the end of the line

// Saved state of a file that includes another.
struct include_state_t {
    input_buf_t buf;
    char *outp;
    char *file;
    int file_id;
    int line;
    size_t conditionals;  // open conditionals when the include started
};

std::vector<std::string> inc_list;
std::vector<include_state_t> inc_stack;

void add_components(std::vector<std::string> &parts, const std::string &path) {
    size_t i = 0;
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        std::string comp = path.substr(i, slash - i);
        if (comp == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!comp.empty() && comp != ".") {
            parts.push_back(comp);
        }
        i = slash + 1;
    }
}

// `name` resolved against directory `dir` (both relative to the mudlib
// root; a leading "/" of the name means the root), component by component,
// never above the root. The result has no leading slash.
std::string normalise(const std::string &dir, const std::string &name) {
    std::vector<std::string> parts;
    if (name.empty() || name[0] != '/') add_components(parts, dir);
    add_components(parts, name);
    std::string path;
    for (const std::string &p : parts) {
        if (!path.empty()) path += '/';
        path += p;
    }
    return path;
}

bool is_regular_file(const std::string &path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The path of the file an include names, or "" when there is none: first
// beside the current file, then (for names without "..") in each directory
// of the include list.
std::string find_include(const std::string &name) {
    std::string current = current_file ? current_file : "";
    size_t slash = current.rfind('/');
    std::string dir = slash == std::string::npos ? "" : current.substr(0, slash);
    std::string path = normalise(dir, name);
    if (is_regular_file(path)) return path;
    if (name.find("..") != std::string::npos) return "";
    for (const std::string &d : inc_list) {
        path = normalise("", d + "/" + name);
        if (is_regular_file(path)) return path;
    }
    return "";
}

const char *skip_blanks(const char *p) {
    while (is_blank(*p)) p++;
    return p;
}

// The file name of an include argument: "name" or <name>, found directly
// or through object-like macros. Empty after a reported error.
std::string include_name(const char *arg) {
    std::string text = arg;
    while (text[0] != '"' && text[0] != '<') {
        const char *p = text.c_str();
        while (is_ident_char(*p)) p++;
        std::string word(text.c_str(), p);
        defn_t *d = word.empty() ? nullptr : lookup_define(word.c_str());
        if (!d || d->num_params >= 0) {
            lex_error("Missing leading \" or < in #include");
            return "";
        }
        if (!count_expansion()) return "";
        text = skip_blanks(d->body);
    }
    if (text.size() > MAX_INCLUDE_NAME) {
        lex_error("Include name too long.");
        return "";
    }
    char close = text[0] == '"' ? '"' : '>';
    size_t end = text.find(close, 1);
    if (end == std::string::npos) {
        lex_error("Missing trailing \" or > in #include");
        return "";
    }
    if (end == 1) lex_error("Cannot #include ");
    return text.substr(1, end - 1);
}

}  // namespace

void set_inc_list(const char *list) {
    if (!list || !*list) {
        fprintf(stderr, "The config string 'include dirs' must bet set.\n");
        fprintf(stderr, "It should contain a list of all directories to be searched\n");
        fprintf(stderr, "for include files, separated by a ':'.\n");
        exit(-1);
    }
    inc_list.clear();
    std::string all = list;
    size_t i = 0;
    while (i <= all.size()) {
        size_t colon = all.find(':', i);
        if (colon == std::string::npos) colon = all.size();
        std::string dir = all.substr(i, colon - i);
        if (!dir.empty() && dir[0] == '/') dir.erase(0, 1);
        if (dir.find("..") != std::string::npos) {
            fprintf(stderr, "'include dirs' must give paths without any '..'\n");
            exit(-1);
        }
        if (!dir.empty()) inc_list.push_back(dir);
        i = colon + 1;
    }
}

void handle_include(const char *arg, bool global) {
    std::string name = include_name(arg);
    if (name.empty()) return;
    if (incnum() + 1 >= MAX_INCLUDE_DEPTH) {
        lex_error("Maximum include depth exceeded.");
        return;
    }
    std::string path = find_include(name);
    if (path.empty()) {
        lex_error("Cannot #include %s", name.c_str());
        return;
    }
    if (lex_client.valid_include && !lex_client.valid_include(("/" + path).c_str())) {
        lex_error("Permission to compile denied by master.\n");
        return;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        lex_error("Cannot #include %s", name.c_str());
        return;
    }
    input_buf_t included;
    bool loaded = load_input(&included, fd);
    close(fd);
    if (!loaded) {
        lex_error("Cannot #include %s", name.c_str());
        return;
    }
    if (!global && !at_buffer_end() && *outp == '\n') {
        outp++;
        count_line();
    }
    close_file_run();
    inc_stack.push_back({cur_buf, outp, current_file, current_file_id, current_line, cond_depth()});
    cur_buf = included;
    outp = input_start(&cur_buf);
    current_file = make_shared_string(path.c_str());
    current_file_id = lex_client.add_include_file(path.c_str());
    current_line = 1;
    current_line_base = total_lines;
    at_line_start = true;
}

int incnum() { return static_cast<int>(inc_stack.size()); }

namespace {

// Releases the innermost include's input and name and continues the file
// that included it where it stopped.
void return_to_includer() {
    include_state_t &s = inc_stack.back();
    free_input(&cur_buf);
    free_string(current_file);
    cur_buf = s.buf;
    outp = s.outp;
    current_file = s.file;
    current_file_id = s.file_id;
    current_line = s.line;
    inc_stack.pop_back();
}

}  // namespace

void end_include() {
    if (cur_buf.partial_last) total_lines++;
    include_state_t &s = inc_stack.back();
    cut_conditionals(s.conditionals);
    close_file_run();
    return_to_includer();
    current_line_base = total_lines + 1 - current_line;
    at_line_start = true;
}

void drop_includes() {
    while (!inc_stack.empty()) return_to_includer();
}

void close_file_run() {
    int lines = total_lines - current_line_saved;
    if (lines > 0) lex_client.file_run(lines, current_file_id);
    current_line_saved = total_lines;
}
