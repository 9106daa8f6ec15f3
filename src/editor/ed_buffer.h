// The line editor's state, one record per editing connection: the text as a
// doubly linked list of lines behind a header line, the current and last
// line numbers, the marks, the settings, and the callbacks of the session.
#pragma once
#include <string>

struct object_t;
struct regexp_t;

// Longest line the editor handles; longer ones are cut when read.
constexpr int ED_MAXLINE = 2048;
// Longest file name kept.
constexpr size_t ED_MAXFNAME = 255;
// Marks 'a to 'z.
constexpr int ED_MARKS = 26;

// Settings bits; the shift width travels in the low four bits beside them.
enum : int {
    EDF_NUMBER = 0x10,      // line numbers before printed and entered lines
    EDF_LIST = 0x20,        // print and z show control characters
    EDF_PRINT = 0x40,       // show the line after a single substitution
    EDF_EIGHTBIT = 0x80,    // bytes above 127 are ordinary text
    EDF_AUTOINDENT = 0x100, // entered lines keep the indentation
    EDF_EXCOMPAT = 0x200,   // \( \) group in patterns, ( ) are literal
    EDF_DPRINT = 0x400,     // show the current line after a delete
    EDF_VERBOSE = 0x800,
};
constexpr int ED_OPTION_MASK = 0xff0;
constexpr int ED_SHIFTWIDTH_MASK = 0xf;
constexpr int ED_DEFAULT_SHIFTWIDTH = 4;

struct ed_line_t {
    ed_line_t *prev;
    ed_line_t *next;
    bool global;       // chosen by the running g or v command
    std::string text;  // without its line feed
};

struct ed_buffer_t {
    ed_line_t head;  // header: head.next is line 1, head.prev the last line
    int cur_ln;      // current line, 0 in an empty buffer
    int last_ln;
    // The line last found by number, so that walking the text in order
    // costs one step per line.
    ed_line_t *cache_ptr;
    int cache_ln;
    bool changed;  // changed since the last write of the whole buffer
    ed_line_t *marks[ED_MARKS];
    std::string fname;  // as the path check gave it, no leading "/"; empty: none
    int flags;          // EDF_* bits
    int shiftwidth;
    bool restricted;
    // Input mode: lines typed go after cur_ln until a line ".".
    bool appending;
    bool append_ai_flip;  // the A command: autoindent reversed for this input
    int ai_column;        // indentation offered for the next typed line
    int help_page;        // page of the general help being shown, 0 when none
    regexp_t *last_re;    // the last pattern, used by an empty one
    // The callbacks, each holding one reference to its object (or null).
    char *write_fn;  // shared strings
    char *exit_fn;
    object_t *write_ob;
    object_t *exit_ob;
};

// A new, empty state with the default settings.
ed_buffer_t *new_ed_buffer();
// Frees the lines, the pattern, the callbacks' references and the record.
void delete_ed_buffer(ed_buffer_t *eb);

// ---- The lines. Line numbers run from 1 to last_ln; 0 names the header,
// after which text goes to the top. Every function that takes a number
// expects it in range.

// Line n (0: the header).
ed_line_t *ed_getptr(ed_buffer_t *eb, int n);
// Number of `line`, or 0 when it is not in the text any more.
int ed_line_number(const ed_buffer_t *eb, const ed_line_t *line);
// A new line record, not linked in.
ed_line_t *ed_new_line(std::string text);
// Inserts a line after line n; it becomes line n + 1.
void ed_insert_line(ed_buffer_t *eb, int n, std::string text);
// Links the count lines first..last (linked to each other) in after line n.
void ed_insert_chain(ed_buffer_t *eb, int n, ed_line_t *first, ed_line_t *last, int count);
// Deletes lines from..to; marks on them are cleared.
void ed_delete_lines(ed_buffer_t *eb, int from, int to);
// Deletes every line and clears the marks.
void ed_clear_lines(ed_buffer_t *eb);
// Moves lines from..to after line dest, which lies outside from..to - 1.
// Returns the new number of the last line moved.
int ed_move_lines(ed_buffer_t *eb, int from, int to, int dest);
// Copies lines from..to after line dest. Returns the number of the last copy.
int ed_copy_lines(ed_buffer_t *eb, int from, int to, int dest);
