// State and helpers shared by the pieces of the lexer (tokens, input
// buffers, macros, directives, #if expressions, includes); not for use
// outside src/compiler/lex*.cpp and the preprocessor files.
#pragma once
#include <cstddef>
#include <string>

#include "compiler/lex.h"

// Limits of the source text.
constexpr int MAX_LINE_LENGTH = 1024;       // bytes of one source line, newline excluded
constexpr int MAX_TOKEN_LENGTH = 1019;      // identifiers, numbers and directive lines
constexpr int MAX_STRING_LITERAL = 1022;    // characters of a "..." literal
constexpr int MAX_PUSHBACK = 9989;          // bytes pushed back at once
constexpr int LINE_BUFFER_SIZE = 10020;     // pushed-back text plus the rest of its line
constexpr int MAX_EXPANSIONS_PER_LINE = 25001;
constexpr int MAX_INCLUDE_DEPTH = 32;       // open includes are always fewer

// Token of the reserved word `asm`, which ends the input.
constexpr int L_ASM_WORD = L_LAST_TOKEN;

// One file's text with room in front for text pushed back into the input:
// mem holds [free space][pushed-back text][file text][NUL padding]. The
// read position `outp` runs from the front to `end`, which holds a NUL.
struct input_buf_t {
    char *mem;
    size_t size;
    char *end;
    bool cut;              // the text stops before a line that was too long
    bool partial_last;     // the last line of the file has no newline
};

extern input_buf_t cur_buf;
extern char *outp;

// True at the end of the current file's text.
inline bool at_buffer_end() { return outp >= cur_buf.end; }

// Loads the whole text readable from fd into *b; false when reading fails.
bool load_input(input_buf_t *b, int fd);
void free_input(input_buf_t *b);
// Start of the text of a buffer that load_input has just filled.
inline char *input_start(const input_buf_t *b) { return b->mem + LINE_BUFFER_SIZE; }
// Pushes `len` bytes back in front of the read position. Reports the fatal
// "Macro expansion buffer overflow" and returns false when it is too long.
bool add_input(const char *text, size_t len);
inline bool add_input(const std::string &s) { return add_input(s.data(), s.size()); }

// Lexer state set by one piece and read by the others.
extern bool lex_stopped;      // a fatal error happened or the input ended
extern bool at_line_start;    // the next character begins a line (a '#' there is a directive)
extern int num_expansions;    // macro expansions and push-backs on this line
// While an #if argument is read: distance from the end of the buffer at
// which the argument ends (the input there is not part of it), else -1.
extern long cond_stop;

// Reports through lex_client; the fatal form also stops lexing.
void lex_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void lex_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void lex_warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Counts one consumed newline.
void count_line();
// Counts one macro expansion or push-back of this line; reports the fatal
// "Too many macro expansions" and returns false beyond the limit.
bool count_expansion();

inline bool is_ident_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool is_ident_char(int c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
inline bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// True while outp has reached the end of an #if argument or of the file.
inline bool at_input_end() {
    return at_buffer_end() || (cond_stop >= 0 && cur_buf.end - outp <= cond_stop);
}

// Macros (macro.cpp).
enum expand_result_t { EXPAND_DONE, EXPAND_NOT_CALLED, EXPAND_FAILED };
// Expands macro d whose name has just been read: pushes the replacement
// into the input. EXPAND_NOT_CALLED: a function-like macro without "(";
// EXPAND_FAILED: a fatal error was reported.
expand_result_t expand_macro(defn_t *d);
// #define and #undef with the directive's argument text or name.
void handle_define(const char *arg);
void handle_undef(const char *name);
// Removes the non-predefined macros; predefined ones become visible again.
void clear_file_defines();
// Skips blanks and comments (not newlines) at outp.
void skip_blanks_and_comments();
// Skips a block comment whose "/*" has been read, counting its lines.
// Reports the fatal "End of file in a comment" and returns false at the end.
bool skip_block_comment();

// #if expressions (cpp_if.cpp): evaluates `arg` with macro expansion.
// *leftover is set when text follows the expression. Returns the value
// (meaningless after a fatal error).
int eval_condition(const char *arg, bool *leftover);

// Directives (directive.cpp): outp is just after the '#' of a line start.
void handle_directive();
// Number of open conditionals; cutting back discards the innermost ones.
size_t cond_depth();
void cut_conditionals(size_t depth);
// End of the main file: reports the innermost open conditional, discards all.
void close_conditionals();
// Discards all open conditionals without a report (end_new_file).
void discard_conditionals();

// Includes (include.cpp).
// #include with the directive's argument text; `global` for the global
// include file, which has no directive line of its own.
void handle_include(const char *arg, bool global);
// Number of open includes.
int incnum();
// At the end of an included file's text: resumes the includer.
void end_include();
// Drops all open includes without recording their lines (end_new_file).
void drop_includes();
// Closes the file run of the current file up to total_lines.
void close_file_run();
