// The commands that name files: e and E (edit another file; e refuses while
// the buffer has unwritten changes), f (show or set the file name), r (read
// a file in), w and W (write lines; W appends) and x (write and quit).
// Typed relative names go through the master's make_path_absolute; every
// access passes check_valid_path with the operation "ed_start", and a write
// asks the session's write function first. None but x is allowed in
// restricted mode.
#include <cstring>
#include <string>

#include "editor/ed_file_io.h"
#include "editor/ed_output.h"
#include "editor/ed_parse.h"
#include "editor/ed_session.h"
#include "editor/ed_status.h"
#include "interpreter/apply.h"
#include "interpreter/error_context.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "objects/master.h"
#include "objects/valid_path.h"

// The name typed after the command letter (trailing blanks cut), "" when
// none. The letter must be followed by a blank or the end of the line.
static int name_argument(ed_parse_t &p, std::string *name) {
    if (*p.in != '\n' && !ed_is_blank(*p.in)) return ED_SYNTAX;
    ed_skip_blanks(p);
    name->assign(p.in, strchr(p.in, '\n'));
    while (!name->empty() && ed_is_blank(name->back())) name->pop_back();
    return ED_OK;
}

// A typed name as an absolute one: names not starting with "/" are given to
// the master's make_path_absolute, which must answer a string.
static int absolute_name(ed_buffer_t *eb, const std::string &typed, std::string *name) {
    if (typed[0] == '/') {
        *name = typed;
    } else {
        bool answered = false;
        bool alive = ed_callback(eb, [&] {
            copy_and_push_string(typed.c_str());
            svalue_t *answer = safe_apply_master_ob("make_path_absolute", 1);
            if (answer && answer != APPLY_NO_MASTER && answer->type == T_STRING) {
                name->assign(answer->u.string, svalue_strlen(answer));
                answered = true;
            }
        });
        if (!alive) return ED_LOST;
        if (!answered) return ED_FILE_FAILED;
    }
    size_t slashes = name->find_first_not_of('/');
    if (slashes == std::string::npos || name->size() - slashes > ED_MAXFNAME) {
        ed_write("Bad file name.\n");
        return ED_FILE_FAILED;
    }
    return ED_OK;
}

// The name a command works on: the typed one, or else the current one.
static int command_name(ed_buffer_t *eb, const std::string &typed, std::string *name) {
    if (!typed.empty()) return absolute_name(eb, typed, name);
    if (eb->fname.empty()) {
        ed_write("no file name\n");
        return ED_FILE_FAILED;
    }
    *name = "/" + eb->fname;
    return ED_OK;
}

// The path check of `name` for reading or writing, with the state off the
// connection while the master answers.
static int checked_path(ed_buffer_t *eb, const std::string &name, bool write, std::string *path) {
    bool allowed = false;
    bool alive = ed_callback(eb, [&] {
        if (!run_protected([&] { allowed = check_valid_path(name.c_str(), ed_session.user, "ed_start", write, path); }))
            allowed = false;
    });
    if (!alive) return ED_LOST;
    if (!allowed) return ED_FILE_FAILED;
    if (path->size() > ED_MAXFNAME) {
        ed_write("Bad file name.\n");
        return ED_FILE_FAILED;
    }
    return ED_OK;
}

// Writes lines from..to to the file `typed` names (or the current file).
static int write_lines(ed_buffer_t *eb, int from, int to, const std::string &typed, bool append) {
    std::string name, path;
    ED_TRY(command_name(eb, typed, &name));
    ED_TRY(checked_path(eb, name, true, &path));
    if (eb->write_fn) {
        bool allowed = false;
        bool alive = ed_callback(eb, [&] {
            copy_and_push_string(("/" + path).c_str());
            push_number(0);
            svalue_t *answer = safe_apply(eb->write_fn, eb->write_ob, 2, ORIGIN_DRIVER);
            allowed = answer && !(answer->type == T_INT && answer->u.number == 0);
        });
        if (!alive) return ED_LOST;
        if (!allowed) return ED_FILE_FAILED;
    }
    size_t bytes;
    switch (ed_write_file(eb, from, to, path, append, &bytes)) {
    case ED_WRITE_OPEN_FAILED:
        if (eb->restricted) ed_write("Couldn't open file for writing!\n");
        else ed_printf("\"/%s\" can't be opened for writing!\n", path.c_str());
        return ED_FILE_FAILED;
    case ED_WRITE_FAILED:
        ed_write("file write error\n");
        return ED_FILE_FAILED;
    case ED_WRITE_OK:
        break;
    }
    ed_printf("%u lines %lu bytes\n", unsigned(from <= to ? to - from + 1 : 0), static_cast<unsigned long>(bytes));
    if (eb->fname.empty()) eb->fname = path;
    if (!append && from <= 1 && to == eb->last_ln && path == eb->fname) eb->changed = false;
    return ED_OK;
}

// e and E: the buffer is replaced by the file (a file that cannot be read
// gives an empty buffer under its name).
static int edit_file(ed_buffer_t *eb, const std::string &typed) {
    std::string name, path;
    ED_TRY(command_name(eb, typed, &name));
    ED_TRY(checked_path(eb, name, false, &path));
    ed_clear_lines(eb);
    eb->fname = path;
    eb->changed = false;
    ed_read_file(eb, 0, path);
    eb->cur_ln = eb->last_ln ? 1 : 0;
    return ED_OK;
}

// f: sets the name when one is typed, then shows it.
static int file_name(ed_buffer_t *eb, const std::string &typed) {
    if (!typed.empty()) {
        std::string name;
        ED_TRY(absolute_name(eb, typed, &name));
        eb->fname = name.substr(name.find_first_not_of('/'));
    }
    if (eb->fname.empty()) ed_write("no file name\n");
    else ed_printf("/%s\n", eb->fname.c_str());
    return ED_OK;
}

// r: the file's lines go after the addressed line (the last by default).
static int read_in(ed_parse_t &p, const std::string &typed) {
    ed_buffer_t *eb = p.eb;
    if (p.nlines > 1) return ED_RANGE_ILLEGAL;
    int after = p.nlines ? p.line2 : eb->last_ln;
    std::string name, path;
    ED_TRY(command_name(eb, typed, &name));
    ED_TRY(checked_path(eb, name, false, &path));
    if (eb->fname.empty()) eb->fname = path;
    // The path check ran LPC code; the buffer itself is unchanged.
    int lines = ed_read_file(eb, after, path);
    if (lines < 0) return ED_FILE_FAILED;
    if (lines) eb->changed = true;
    eb->cur_ln = after + lines;
    return ED_OK;
}

int ed_file_command(ed_parse_t &p, char cmd) {
    ed_buffer_t *eb = p.eb;
    if (p.in_global && (cmd == 'e' || cmd == 'E' || cmd == 'x')) return ED_SYNTAX;
    if (eb->restricted && cmd != 'x') return ED_RESTRICTED;
    std::string typed;
    ED_TRY(name_argument(p, &typed));
    switch (cmd) {
    case 'e':
    case 'E':
        if (p.nlines) return ED_NO_ADDRESS;
        if (cmd == 'e' && eb->changed) return ED_CHANGED;
        return edit_file(eb, typed);
    case 'f':
        if (p.nlines) return ED_NO_ADDRESS;
        return file_name(eb, typed);
    case 'r':
        return read_in(p, typed);
    case 'w':
    case 'W':
        if (!p.nlines) {
            p.line1 = 1;
            p.line2 = eb->last_ln;
        } else if (p.line1 > p.line2 || p.line1 <= 0) {
            return ED_BAD_RANGE;
        }
        return write_lines(eb, p.line1, p.line2, typed, cmd == 'W');
    default:
        if (p.nlines) return ED_NO_ADDRESS;
        if (!typed.empty()) return ED_SYNTAX;
        ED_TRY(write_lines(eb, 1, eb->last_ln, typed, false));
        return ED_QUIT;
    }
}
