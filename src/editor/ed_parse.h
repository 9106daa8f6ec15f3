// What the editor's command modules share: the parse state of one command
// line (its text always ends with a line feed), the address parser and the
// entry points of the commands that live in their own files. Each command
// returns ED_OK or a negative status (editor/ed_status.h).
#pragma once
#include <string>

#include "editor/ed_buffer.h"

struct regexp_t;

struct ed_parse_t {
    ed_buffer_t *eb;
    const char *in;  // next character of the command line
    int nlines;      // addresses given: 0, 1 or 2
    int line1;
    int line2;
    bool in_global;  // run for one line of a g or v command
};

// Returns from the enclosing command when expr gives a negative status.
#define ED_TRY(expr)                    \
    do {                                \
        int ed_status_ = (expr);        \
        if (ed_status_ < 0) return ed_status_; \
    } while (0)

inline bool ed_is_blank(char c) { return c == ' ' || c == '\t'; }
inline void ed_skip_blanks(ed_parse_t &p) {
    while (ed_is_blank(*p.in)) p.in++;
}
// ED_OK when only blanks are left before the line feed, else ED_SYNTAX.
int ed_expect_end(ed_parse_t &p);

// ---- Addresses (ed_address.cpp)

// Status of ed_get_one when no address is there.
constexpr int ED_NONE = 1;
// Reads one address: ED_OK with *line set, ED_NONE, or a negative status.
int ed_get_one(ed_parse_t &p, int *line);
// Reads the addresses before a command into nlines, line1 and line2 (both
// the current line when none is given).
int ed_get_list(ed_parse_t &p);
// Reads text up to an unescaped `delim` or the line feed into *text; a
// backslash before delim is dropped when `unescape` is set and kept
// otherwise. True when delim closed the text (it is then skipped).
bool ed_read_delimited(ed_parse_t &p, char delim, bool unescape, std::string *text);
// The expression for `pattern`, which becomes the last pattern; an empty
// pattern means the last one. Null after showing the engine's error, or
// when there is no last pattern.
regexp_t *ed_use_pattern(ed_buffer_t *eb, const std::string &pattern);

// ---- Commands living in their own files

// Prints lines from..to (list: control characters shown) and makes `to`
// current (ed_commands.cpp).
int ed_print_lines(ed_buffer_t *eb, int from, int to, bool list);
// s/pattern/replacement/flags, with p.in after the "s" (ed_subst.cpp).
int ed_substitute(ed_parse_t &p);
// g and v, with p.in after the command letter (ed_subst.cpp).
int ed_global(ed_parse_t &p, bool invert);
// se and set, with p.in after the "s" (ed_set.cpp).
int ed_set(ed_parse_t &p);
// The file commands e, E, f, r, w, W and x, with p.in after the command
// letter `cmd` (ed_file.cpp).
int ed_file_command(ed_parse_t &p, char cmd);
// h and H: help on a command named after the letter, or the general help
// (ed_help.cpp).
int ed_help(ed_parse_t &p);
// Shows the next page of the general help, or ends it when the line is
// "q" or no page is left (ed_help.cpp).
void ed_help_continue(ed_buffer_t *eb, const char *line);
// I: re-indents the whole buffer as LPC code (ed_indent.cpp).
int ed_indent_code(ed_buffer_t *eb);
// Runs one command line (addresses, command) in eb (ed_commands.cpp).
int ed_run_command(ed_buffer_t *eb, const std::string &text, bool in_global);
// Runs one line of input in eb: text while input is collected, the next
// help page while the general help is shown, else a command line
// (ed_commands.cpp). The session must be entered.
int ed_run_line(ed_buffer_t *eb, const char *line);
