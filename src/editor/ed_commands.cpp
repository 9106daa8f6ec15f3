// One line of editor input: text while a command is collecting it, the
// next page while the general help is shown, and otherwise a command line:
// addresses, then a command letter. The commands that only move and print
// lines, change them in place or collect text are here; substitution and
// the global commands, settings, files, help and re-indentation have files
// of their own.
#include <cstdio>
#include <string>

#include "core/check.h"
#include "editor/ed_output.h"
#include "editor/ed_parse.h"
#include "editor/ed_session.h"
#include "editor/ed_status.h"

// Lines shown by z and Z.
constexpr int Z_LINES = 20;
constexpr int BIG_Z_LINES = 40;
// Control characters in list form: "^" and the character 64 above.
constexpr char CONTROL_SHIFT = 0x40;
constexpr unsigned char DEL = 0x7f;
// Typed at the start of a line in autoindent mode: one shift width back.
constexpr char CTRL_D = 4;
constexpr char CTRL_K = 11;
constexpr int TAB_WIDTH = 8;

// The column at which the text of `text` starts (tabs to multiples of 8).
static int leading_column(const std::string &text) {
    int col = 0;
    for (char c : text) {
        if (c == ' ') col++;
        else if (c == '\t') col = (col / TAB_WIDTH + 1) * TAB_WIDTH;
        else break;
    }
    return col;
}

// One line as print shows it: its number with the number option, control
// characters as ^X and a final "$" in list form.
static void print_line(const ed_buffer_t *eb, int n, const ed_line_t *line, bool list) {
    // Every way into the buffer keeps lines within the limit.
    ORVEX_ASSERT(line->text.size() <= size_t(ED_MAXLINE));
    std::string out;
    if (eb->flags & EDF_NUMBER) {
        char number[16];
        snprintf(number, sizeof number, "%6d  ", n);
        out = number;
    }
    if (!list) {
        out += line->text;
    } else {
        for (char c : line->text) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u < ' ' || u == DEL) {
                out += '^';
                out += char(u ^ CONTROL_SHIFT);
            } else {
                out += c;
            }
        }
        out += '$';
    }
    out += '\n';
    ed_write(out);
}

int ed_print_lines(ed_buffer_t *eb, int from, int to, bool list) {
    const ed_line_t *line = ed_getptr(eb, from);
    for (int n = from; n <= to; n++, line = line->next) print_line(eb, n, line, list);
    eb->cur_ln = to;
    return ED_OK;
}

// Whether typed text keeps the indentation now.
static bool autoindenting(const ed_buffer_t *eb) { return bool(eb->flags & EDF_AUTOINDENT) != eb->append_ai_flip; }

// Shows what precedes the next typed line: its number, its indentation.
static void offer_input_line(const ed_buffer_t *eb) {
    if (eb->flags & EDF_NUMBER) ed_printf("%6d. ", eb->cur_ln + 1);
    if (autoindenting(eb) && eb->ai_column) ed_write(std::string(size_t(eb->ai_column), ' '));
}

// Starts collecting text after line `after`.
static int start_input(ed_buffer_t *eb, int after, bool flip_autoindent) {
    eb->cur_ln = after;
    eb->appending = true;
    eb->append_ai_flip = flip_autoindent;
    eb->ai_column = after && autoindenting(eb) ? leading_column(ed_getptr(eb, after)->text) : 0;
    ed_set_prompt(ED_INPUT_PROMPT);
    offer_input_line(eb);
    return ED_OK;
}

// One typed line while text is collected: "." ends the input.
static void input_line(ed_buffer_t *eb, const char *line) {
    if (line[0] == '.' && !line[1]) {
        eb->appending = false;
        ed_set_prompt(ED_COMMAND_PROMPT);
        return;
    }
    std::string text;
    if (autoindenting(eb)) {
        int col = eb->ai_column;
        for (; *line == CTRL_D || *line == CTRL_K; line++) col = col > eb->shiftwidth ? col - eb->shiftwidth : 0;
        text.assign(size_t(col), ' ');
    }
    text += line;
    if (text.size() > size_t(ED_MAXLINE)) text.resize(ED_MAXLINE);
    if (autoindenting(eb)) eb->ai_column = leading_column(text);
    ed_insert_line(eb, eb->cur_ln, std::move(text));
    eb->cur_ln++;
    eb->changed = true;
    offer_input_line(eb);
}

// Fills in the default lines for a command on a range and checks the
// range: from line 1 on, in order, up to the last line.
static int range(ed_parse_t &p, int def1, int def2) {
    if (!p.nlines) {
        p.line1 = def1;
        p.line2 = def2;
    }
    if (p.line1 > p.line2 || p.line1 <= 0) return ED_BAD_RANGE;
    if (p.line2 > p.eb->last_ln) return ED_BAD_LINE;
    return ED_OK;
}

// For a command that takes at most one line number.
static int single_line(const ed_parse_t &p) { return p.nlines > 1 ? ED_RANGE_ILLEGAL : ED_OK; }

// For a command that takes no line numbers.
static int no_address(const ed_parse_t &p) { return p.nlines ? ED_NO_ADDRESS : ED_OK; }

// A line feed alone: the next line, or the addressed one, becomes current
// and is printed.
static int move_and_print(ed_parse_t &p) {
    ed_buffer_t *eb = p.eb;
    if (!p.nlines) {
        if (eb->cur_ln >= eb->last_ln) return ED_END_OF_FILE;
        p.line2 = eb->cur_ln + 1;
    }
    if (p.line2 < 1) return ED_BAD_LINE;
    return ed_print_lines(eb, p.line2, p.line2, eb->flags & EDF_LIST);
}

static int delete_lines(ed_parse_t &p) {
    ed_buffer_t *eb = p.eb;
    ED_TRY(range(p, eb->cur_ln, eb->cur_ln));
    ED_TRY(ed_expect_end(p));
    ed_delete_lines(eb, p.line1, p.line2);
    eb->changed = true;
    eb->cur_ln = p.line1 <= eb->last_ln ? p.line1 : eb->last_ln;
    if ((eb->flags & EDF_DPRINT) && eb->cur_ln) return ed_print_lines(eb, eb->cur_ln, eb->cur_ln, eb->flags & EDF_LIST);
    return ED_OK;
}

static int change_lines(ed_parse_t &p) {
    ed_buffer_t *eb = p.eb;
    ED_TRY(range(p, eb->cur_ln, eb->cur_ln));
    ED_TRY(ed_expect_end(p));
    ed_delete_lines(eb, p.line1, p.line2);
    eb->changed = true;
    return start_input(eb, p.line1 - 1, false);
}

static int join_lines(ed_parse_t &p) {
    ed_buffer_t *eb = p.eb;
    ED_TRY(ed_expect_end(p));
    if (p.nlines == 1) return ED_OK;
    ED_TRY(range(p, eb->cur_ln, eb->cur_ln + 1));
    std::string joined;
    const ed_line_t *line = ed_getptr(eb, p.line1);
    for (int n = p.line1; n <= p.line2; n++, line = line->next) joined += line->text;
    if (joined.size() > size_t(ED_MAXLINE)) {
        ed_write("line too long\n");
        return ED_FAILED;
    }
    ed_line_t *first = ed_getptr(eb, p.line1);
    first->text = std::move(joined);
    if (p.line2 > p.line1) ed_delete_lines(eb, p.line1 + 1, p.line2);
    eb->changed = true;
    eb->cur_ln = p.line1;
    return ED_OK;
}

static int mark_line(ed_parse_t &p) {
    ed_buffer_t *eb = p.eb;
    ED_TRY(single_line(p));
    ed_skip_blanks(p);
    char mark = *p.in;
    if (mark < 'a' || mark > 'z') return ED_BAD_MARK;
    p.in++;
    ED_TRY(ed_expect_end(p));
    if (p.line2 < 1) return ED_BAD_LINE;
    eb->marks[mark - 'a'] = ed_getptr(eb, p.line2);
    return ED_OK;
}

// m and t: the destination address follows the letter.
static int move_or_copy(ed_parse_t &p, bool copy) {
    ed_buffer_t *eb = p.eb;
    ED_TRY(range(p, eb->cur_ln, eb->cur_ln));
    int dest;
    int status = ed_get_one(p, &dest);
    if (status == ED_NONE) return ED_BAD_DESTINATION;
    if (status < 0) return status;
    ED_TRY(ed_expect_end(p));
    if (copy) {
        eb->cur_ln = ed_copy_lines(eb, p.line1, p.line2, dest);
    } else {
        if (dest >= p.line1 && dest < p.line2) return ED_BAD_DESTINATION;
        eb->cur_ln = ed_move_lines(eb, p.line1, p.line2, dest);
    }
    eb->changed = true;
    return ED_OK;
}

// z and Z: a page from the addressed line, "." centred on it, "-" ending
// at it, "+" after it.
static int page(ed_parse_t &p, int lines) {
    ed_buffer_t *eb = p.eb;
    ED_TRY(single_line(p));
    int at = p.line2;
    long first = at;
    switch (*p.in) {
    case '.':
        first = at - lines / 2;
        p.in++;
        break;
    case '-':
        first = at - lines + 1;
        p.in++;
        break;
    case '+':
        first = at + 1;
        p.in++;
        break;
    default:
        break;
    }
    ED_TRY(ed_expect_end(p));
    long last = first + lines - 1;
    if (first < 1) first = 1;
    if (last > eb->last_ln) last = eb->last_ln;
    if (first > last) return ED_END_OF_FILE;
    return ed_print_lines(eb, int(first), int(last), eb->flags & EDF_LIST);
}

// The command letter at p.in and what follows it.
static int do_command(ed_parse_t &p) {
    ed_buffer_t *eb = p.eb;
    ed_skip_blanks(p);
    char cmd = *p.in;
    if (cmd != '\n') p.in++;
    switch (cmd) {
    case '\n':
        return move_and_print(p);
    case '=':
        ED_TRY(single_line(p));
        ED_TRY(ed_expect_end(p));
        ed_printf("%d\n", p.nlines ? p.line2 : eb->last_ln);
        return ED_OK;
    case 'a':
    case 'o':
    case 'A':
    case 'i':
    case 'O':
        if (p.in_global) return ED_SYNTAX;
        ED_TRY(single_line(p));
        ED_TRY(ed_expect_end(p));
        if (cmd == 'i' || cmd == 'O') return start_input(eb, p.line2 > 0 ? p.line2 - 1 : 0, false);
        return start_input(eb, p.line2, cmd == 'A');
    case 'c':
        if (p.in_global) return ED_SYNTAX;
        return change_lines(p);
    case 'd':
        return delete_lines(p);
    case 'e':
    case 'E':
    case 'f':
    case 'r':
    case 'w':
    case 'W':
    case 'x':
        return ed_file_command(p, cmd);
    case 'g':
    case 'v':
        return ed_global(p, cmd == 'v');
    case 'h':
    case 'H':
        ED_TRY(no_address(p));
        return ed_help(p);
    case 'I':
        ED_TRY(no_address(p));
        ED_TRY(ed_expect_end(p));
        return ed_indent_code(eb);
    case 'j':
        return join_lines(p);
    case 'k':
        return mark_line(p);
    case 'l':
    case 'p':
    case 'P':
        ED_TRY(range(p, eb->cur_ln, eb->cur_ln));
        ED_TRY(ed_expect_end(p));
        return ed_print_lines(eb, p.line1, p.line2, cmd == 'l' || (eb->flags & EDF_LIST));
    case 'm':
    case 't':
        return move_or_copy(p, cmd == 't');
    case 'n':
        ED_TRY(no_address(p));
        ED_TRY(ed_expect_end(p));
        eb->flags ^= EDF_NUMBER;
        ed_printf("number %s, list %s\n", (eb->flags & EDF_NUMBER) ? "on" : "off",
                  (eb->flags & EDF_LIST) ? "on" : "off");
        return ED_OK;
    case 'q':
    case 'Q':
        if (p.in_global) return ED_SYNTAX;
        ED_TRY(no_address(p));
        ED_TRY(ed_expect_end(p));
        if (cmd == 'q' && eb->changed) return ED_CHANGED;
        return ED_QUIT;
    case 's':
        if (*p.in == 'e') return ed_set(p);
        return ed_substitute(p);
    case 'z':
    case 'Z':
        return page(p, cmd == 'z' ? Z_LINES : BIG_Z_LINES);
    default:
        return ED_UNKNOWN_COMMAND;
    }
}

int ed_run_command(ed_buffer_t *eb, const std::string &text, bool in_global) {
    ed_parse_t p{eb, text.c_str(), 0, 0, 0, in_global};
    ED_TRY(ed_get_list(p));
    return do_command(p);
}

int ed_run_line(ed_buffer_t *eb, const char *line) {
    if (eb->help_page) {
        ed_help_continue(eb, line);
        return ED_OK;
    }
    if (eb->appending) {
        input_line(eb, line);
        return ED_OK;
    }
    std::string text = line;
    text += '\n';
    return ed_run_command(eb, text, false);
}
