// The token reader: yylex and the literal forms (numbers, reals, character
// constants, strings, text and array blocks), identifiers with macro
// expansion and token pasting, function-pointer openings and $N, plus the
// per-file start and end, error reporting and the error context.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bytecode/opcodes.h"
#include "compiler/ident.h"
#include "compiler/lex_internal.h"
#include "compiler/scratchpad.h"
#include "core/debug_log.h"
#include "core/rc.h"

// The parser reads this after each yylex call. Which member is valid depends on the token: number
// for L_NUMBER, L_PARAMETER and the operator tokens that carry an instruction, real for L_REAL,
// string for L_STRING and L_IDENTIFIER, ihe for L_DEFINED_NAME.
token_value_t yylval;
int pragmas = BUILTIN_DEFAULT_PRAGMAS;
int current_line;
int current_line_base;
// The value of total_lines when the last file run was closed; close_file_run reports the
// difference as the length of the next run.
int current_line_saved;
int total_lines;
char *current_file;
int current_file_id;
function_context_t *current_function_context;

// While this is set, yylex yields LEX_EOF and lex_error, lex_fatal and lex_warning stay silent. It
// starts out true, so nothing is read or reported before start_new_file.
bool lex_stopped = true;
bool at_line_start;
int num_expansions;
long cond_stop = -1;

namespace {

constexpr size_t MESSAGE_SIZE = 2048;
constexpr size_t MAX_PASTED_TOKEN = 1024;
constexpr size_t MAX_BLOCK_TEXT = 2 * 4096;   // converted text of a text or array block
constexpr int MAX_PARAMETER = 256;            // highest $N
constexpr int PARAMETER_SATURATION = 100000;  // $N digits stop growing N beyond this
constexpr int ERROR_CONTEXT_CHARS = 20;
constexpr int CHAR_LIMIT = 255;               // escapes above it are refused
constexpr int ESCAPE_SATURATION = 0x10000;
constexpr int OCTAL_ESCAPE_DIGITS = 3;

// Kept apart from current_file, which changes to the name of each include while that is read.
const char *main_file;
// A second token produced together with the last one ("(" then "::").
int pending_token;
// A stack linked through parent as well as by position. function_depth may run past the array when
// nesting is too deep; the entries beyond the limit are counted but not stored.
function_context_t function_contexts[MAX_FUNCTION_DEPTH];
int function_depth;

void default_error(const char *message) {
    // Messages arrive both with and without a final newline, so one is added only where it is
    // missing.
    size_t len = strlen(message);
    debug_message("%s line %d: %s%s", current_file ? current_file : "", current_line, message,
                  len && message[len - 1] == '\n' ? "" : "\n");
}

void default_warning(const char *message) {
    size_t len = strlen(message);
    debug_message("%s line %d: Warning: %s%s", current_file ? current_file : "", current_line, message,
                  len && message[len - 1] == '\n' ? "" : "\n");
}

int default_add_include_file(const char *) { return 0; }
void default_file_run(int, int) {}

void report(void (*to)(const char *), const char *fmt, va_list ap) {
    char buf[MESSAGE_SIZE];
    // Messages longer than the buffer are cut to 2047 characters before the client sees them.
    vsnprintf(buf, sizeof buf, fmt, ap);
    to(buf);
}

// A fatal error at the end of the text: a text cut before an overlong line
// reports that instead of `message`.
void fatal_at_end(const char *message) {
    if (cur_buf.cut) {
        lex_fatal("Line too long.");
    } else {
        lex_fatal("%s", message);
    }
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a valid hex digit. Setting bit 0x20 folds upper case into lower, so 'F' becomes 'f' and
// gives 15.
int hex_value(int c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Reads an identifier at outp into buf (MAX_TOKEN_LENGTH + 1 bytes).
// False after the fatal "Line too long".
bool read_identifier(char *buf) {
    // The length is tested before a character is stored, which leaves room for the NUL. If no
    // identifier character stands at outp, the result is an empty name and still true.
    int n = 0;
    while (is_ident_char(*outp)) {
        if (n == MAX_TOKEN_LENGTH) {
            lex_fatal("Line too long");
            return false;
        }
        buf[n++] = *outp++;
    }
    buf[n] = '\0';
    return true;
}

// The escape after a backslash (outp at the escaped character).
int read_escape(bool char_constant) {
    // The caller must have made sure that a character follows the backslash and that it is not a
    // newline, because a newline consumed here would not be counted.
    int c = static_cast<unsigned char>(*outp++);
    switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case 'a': return '\a';
    case 'b': return '\b';
    case 'e': return 27;
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case '\'':
        if (char_constant) return '\'';
        // Inside a string a quote needs no escape, so this falls to the unknown-escape warning,
        // and the quote itself is still returned.
        break;
    case 'x': {
        if (!is_hex_digit(*outp)) {
            lex_warning("\\x must be followed by a valid hex value; interpreting as 'x' instead.");
            return 'x';
        }
        int v = 0;
        // Takes as many hex digits as follow, not just two: \x41 gives 65, but \x41B is read as
        // 1051, exceeds the limit and turns into 'x'. Saturating keeps a long run of digits from
        // overflowing while all of them are consumed.
        while (is_hex_digit(*outp)) {
            v = v * 16 + hex_value(*outp++);
            if (v > ESCAPE_SATURATION) v = ESCAPE_SATURATION;
        }
        if (v > CHAR_LIMIT) {
            lex_warning("Illegal character constant.");
            return 'x';
        }
        return v;
    }
    default:
        if (c >= '0' && c <= '7') {
            int v = c - '0';
            // One digit has been read already, so at most two more are taken. \377 gives 255; \400
            // gives 256, which is refused with a warning.
            for (int i = 1; i < OCTAL_ESCAPE_DIGITS && *outp >= '0' && *outp <= '7'; i++) v = v * 8 + (*outp++ - '0');
            if (v > CHAR_LIMIT) {
                lex_warning("Illegal character constant.");
                return 'x';
            }
            return v;
        }
        break;
    }
    lex_warning("Unknown \\ escape.");
    return c;
}

int read_char_constant() {
    // Set first so that the error returns below give a number token of value 0, which lets the
    // parser carry on after the report.
    yylval.number = 0;
    // The newline is left unread so that the token loop counts the line and sees a directive on
    // the next one.
    if (at_buffer_end() || *outp == '\n') {
        lex_error("Illegal character constant");
        return L_NUMBER;
    }
    int c = static_cast<unsigned char>(*outp++);
    if (c == '\'') {
        lex_error("Illegal character constant");
        return L_NUMBER;
    }
    if (c == '\\') {
        if (at_buffer_end() || *outp == '\n') {
            lex_error("Illegal character constant");
            return L_NUMBER;
        }
        c = read_escape(true);
    }
    if (*outp != '\'') {
        lex_error("Illegal character constant");
        return L_NUMBER;
    }
    outp++;
    yylval.number = c;
    return L_NUMBER;
}

// Reads up to the closing quote into a local buffer, then copies the result to the scratchpad. A
// plain newline becomes part of the string, while a backslash before a newline drops both; the
// line is counted either way.
int read_string() {
    char buf[MAX_STRING_LITERAL + 1];
    size_t len = 0;
    for (;;) {
        if (at_buffer_end()) {
            fatal_at_end("End of file in string");
            return LEX_EOF;
        }
        int c = static_cast<unsigned char>(*outp++);
        if (c == '"') break;
        if (c == '\n') {
            count_line();
        } else if (c == '\\') {
            // A backslash as the last character has nothing to escape; going round again reports
            // the end of the file.
            if (at_buffer_end()) continue;
            if (*outp == '\n') {
                outp++;
                count_line();
                continue;
            }
            c = read_escape(false);
        }
        // Tested before storing, so a string of exactly MAX_STRING_LITERAL characters is still
        // accepted.
        if (len == static_cast<size_t>(MAX_STRING_LITERAL)) {
            lex_fatal("String too long");
            return LEX_EOF;
        }
        buf[len++] = static_cast<char>(c);
    }
    yylval.string = scratch_copy_string(buf, len);
    return L_STRING;
}

// A number whose first digit is at start (outp just after it).
int read_number(char *start) {
    // Without a hex digit after the x this is not a hex number: the 0 is returned alone and the x
    // starts the next token.
    if (*start == '0' && (*outp == 'x' || *outp == 'X') && is_hex_digit(outp[1])) {
        outp++;
        // Unsigned arithmetic wraps instead of overflowing, so 0xffffffff becomes -1.
        uint32_t v = 0;
        while (is_hex_digit(*outp)) v = v * 16 + hex_value(*outp++);
        yylval.number = static_cast<int32_t>(v);
        return L_NUMBER;
    }
    char *p = start;
    while (is_digit(*p)) p++;
    // Two dots after the digits are a range operator, so 1..5 yields the number 1 and leaves ".."
    // for the next call. A single dot makes a real even with no digits after it: "1." is 1.0.
    if (*p == '.' && p[1] != '.') {
        char *q = p + 1;
        while (is_digit(*q)) q++;
        if (*q != '.') {
            if (q - start > MAX_TOKEN_LENGTH) {
                lex_fatal("Line too long");
                return LEX_EOF;
            }
            yylval.real = strtof(std::string(start, q).c_str(), nullptr);
            outp = q;
            return L_REAL;
        }
    }
    if (p - start > MAX_TOKEN_LENGTH) {
        lex_fatal("Line too long");
        return LEX_EOF;
    }
    // Wraps modulo 2 to the 32nd like the hex form: 4294967295 becomes -1, and no error is
    // reported.
    uint32_t v = 0;
    for (char *d = start; d < p; d++) v = v * 10 + (*d - '0');
    yylval.number = static_cast<int32_t>(v);
    outp = p;
    return L_NUMBER;
}

// Appends one block line to an array block's source: the line as a
// string literal element.
void append_array_line(std::string &text, const char *line, const char *end) {
    text += '"';
    for (const char *p = line; p < end; p++) {
        // The line will be read again as a string literal, so quotes and backslashes are escaped
        // to come back unchanged: the line a"b is written as "a\"b", with a comma after it.
        if (*p == '"' || *p == '\\') text += '\\';
        text += *p;
    }
    text += "\",";
}

// A text block ("@" read) or array block ("@@"): returns the string token,
// or 0 when an array block's source has been pushed back.
int read_block() {
    bool array = *outp == '@';
    if (array) outp++;
    std::string term;
    while (is_ident_char(*outp)) term += *outp++;
    if (term.empty()) {
        lex_fatal("Illegal terminator");
        return LEX_EOF;
    }
    while (is_blank(*outp)) outp++;
    // Text following the terminator name on the opening line belongs to the block as its first
    // line, but cannot itself be the terminator, as it does not begin a line.
    bool line_start = false;
    if (*outp == '\n') {
        outp++;
        count_line();
        line_start = true;
    }
    std::string text;
    bool too_long = false;
    for (;;) {
        if (at_buffer_end()) {
            fatal_at_end(array ? "End of file in array block" : "End of file in text block");
            return LEX_EOF;
        }
        // The terminator must stand in the first column and be a whole word: with END, a line
        // starting with ENDING is ordinary text. What follows it on its line, such as ");", is
        // left for the token loop.
        if (line_start && !strncmp(outp, term.c_str(), term.size()) && !is_ident_char(outp[term.size()])) {
            outp += term.size();
            break;
        }
        char *nl = static_cast<char *>(memchr(outp, '\n', cur_buf.end - outp));
        char *line_end = nl ? nl : cur_buf.end;
        // After the length error the lines are still scanned and counted up to the terminator, so
        // reading resumes behind the block. The result is then an empty string or an empty array.
        if (!too_long) {
            if (array) {
                append_array_line(text, outp, line_end);
            } else {
                text.append(outp, line_end);
                text += '\n';
            }
            if (text.size() > MAX_BLOCK_TEXT) {
                too_long = true;
                text.clear();
                lex_error(array ? "Array block exceeded maximum length" : "Text block exceeded maximum length");
            }
        }
        outp = line_end;
        line_start = false;
        if (nl) {
            outp++;
            count_line();
            line_start = true;
        }
    }
    // Lines a and b give ({"a","b",}), trailing comma included. The pushed text holds no newlines,
    // so the lines counted above are not counted a second time.
    if (array) return add_input("({" + text + "})") ? 0 : LEX_EOF;
    yylval.string = scratch_copy_string(text.data(), text.size());
    return L_STRING;
}

// The text a piece of a pasted identifier stands for.
std::string paste_piece(const char *name) {
    defn_t *d = lookup_define(name);
    // Macros with parameters are not expanded when pasting; their name is used as it stands. A
    // body is taken literally here, but the joined result is read again and may then be expanded
    // as a whole.
    if (!d || d->num_params >= 0) return name;
    std::string body = d->body;
    size_t a = body.find_first_not_of(" \t");
    size_t b = body.find_last_not_of(" \t");
    return a == std::string::npos ? "" : body.substr(a, b - a + 1);
}

// `name` has been read and "##" follows: joins the pieces and pushes the
// result back to be read again. False after a fatal error.
bool paste_tokens(const char *name) {
    // With A defined as x, A##_1 joins "x" and "_1" and pushes back x_1.
    std::string joined = paste_piece(name);
    while (outp[0] == '#' && outp[1] == '#') {
        outp += 2;
        char piece[MAX_TOKEN_LENGTH + 1];
        if (!read_identifier(piece)) return false;
        joined += paste_piece(piece);
        if (joined.size() > MAX_PASTED_TOKEN) {
            lex_fatal("Pasted token is too long");
            return false;
        }
    }
    // A paste counts as an expansion, so a macro that keeps producing new pastes on one line runs
    // into the limit instead of looping forever.
    return count_expansion() && add_input(joined);
}

// The token of a name that is not a macro.
int name_token(const char *name) {
    ident_hash_elem_t *ihe = lookup_ident(name);
    // The name has no meaning yet, so its text is handed over as a scratchpad copy; the name read
    // by read_name lives in a local buffer that is gone after the return.
    if (!ihe) {
        yylval.string = scratch_copy(name);
        return L_IDENTIFIER;
    }
    if (!(ihe->token & ID_RESERVED)) {
        yylval.ihe = ihe;
        return L_DEFINED_NAME;
    }
    int token = ihe->token & ID_TOKEN_MASK;
    if (token == L_ASM_WORD) {
        lex_stopped = true;
        return LEX_EOF;
    }
    yylval.number = ihe->value;
    return token;
}

// An identifier at outp: its token, or 0 when a macro expansion or a
// pasted name has been pushed back.
int read_name() {
    char name[MAX_TOKEN_LENGTH + 1];
    if (!read_identifier(name)) return LEX_EOF;
    if (*outp == '#') {
        if (outp[1] != '#') {
            lex_fatal("Single '#' in identifier -- use '##' for token pasting");
            return LEX_EOF;
        }
        return paste_tokens(name) ? 0 : LEX_EOF;
    }
    // A result other than failed or done means nothing was expanded, and the name is then treated
    // like one that is no macro.
    if (defn_t *d = lookup_define(name)) {
        expand_result_t r = expand_macro(d);
        if (r == EXPAND_FAILED) return LEX_EOF;
        if (r == EXPAND_DONE) return 0;
    }
    return name_token(name);
}

// The value of a named function-pointer opening for `ihe` followed by
// `next`, or -1 when the name does not qualify.
int named_open_value(const ident_hash_elem_t *ihe, char next) {
    // The order of the tests is the precedence of the meanings. Variables count only when ':'
    // follows, so for a name that is both a local and a function, "(: name, 1 :)" picks the
    // function. The index is shifted up and its kind stored in the low FP_OPEN_KIND_BITS bits.
    if (next == ':' && ihe->local_index >= 0) return ihe->local_index << FP_OPEN_KIND_BITS | FP_OPEN_LOCAL;
    if (next == ':' && ihe->global_index >= 0) return ihe->global_index << FP_OPEN_KIND_BITS | FP_OPEN_GLOBAL;
    if (ihe->function_index >= 0) return ihe->function_index << FP_OPEN_KIND_BITS | FP_OPEN_FUNCTION;
    if (ihe->token & ID_SIMUL_EFUN) return ihe->simul_index << FP_OPEN_KIND_BITS | FP_OPEN_SIMUL;
    if (ihe->token & ID_EFUN) return ihe->efun_index << FP_OPEN_KIND_BITS | FP_OPEN_EFUN;
    return -1;
}

void skip_blanks() {
    while (is_blank(*outp)) outp++;
}

// Just after a "(" at p: the "{", "[" or ":" that opens an array, a mapping
// or a function pointer when only blanks, newlines and comments stand
// between, as in "( {"; null otherwise. "::" (a parenthesised inherited
// call), a directive line and the end of the text stop the search.
const char *spaced_opening(const char *p) {
    const char *end = cur_buf.end;
    while (p < end) {
        if (is_blank(*p)) {
            p++;
        } else if (*p == '\n') {
            // A '#' at the start of a line must be seen by yylex as a directive, so the search
            // gives up and "(" becomes a token of its own.
            if (*++p == '#') return nullptr;
        } else if (p[0] == '/' && p[1] == '*') {
            const void *close = memmem(p + 2, static_cast<size_t>(end - (p + 2)), "*/", 2);
            if (!close) return nullptr;
            p = static_cast<const char *>(close) + 2;
        } else if (p[0] == '/' && p[1] == '/') {
            while (p < end && *p != '\n') p++;
        } else if (*p == '{' || *p == '[' || (*p == ':' && p[1] != ':')) {
            return p;
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

// Reads on to `target` (found by spaced_opening) as the token loop would:
// lines are counted and comments reported alike.
void skip_to_opening(const char *target) {
    // The target was found with matching comment rules, so a comment skipped here ends before it
    // and outp stops exactly on it.
    while (outp < target) {
        if (outp[0] == '/' && outp[1] == '*') {
            outp += 2;
            skip_block_comment();
        } else if (outp[0] == '/' && outp[1] == '/') {
            while (*outp != '\n') outp++;
        } else {
            if (*outp == '\n') count_line();
            outp++;
        }
    }
}

// After "(:": the opening token, or 0 when a macro's expansion has been
// pushed back behind a new "(:".
int function_open() {
    skip_blanks();
    if (*outp == ':') {
        outp++;
        // Only one token can be returned per call, so "(::" gives "(" now and the "::" on the next
        // call.
        pending_token = L_COLON_COLON;
        return '(';
    }
    if (!is_ident_start(*outp)) {
        push_function_context(0);
        return L_FUNCTION_OPEN;
    }
    // The position is kept as a distance from the end of the text, so it can be found again
    // wherever the unread text starts after the macro lookup.
    long name_distance = cur_buf.end - outp;
    char name[MAX_TOKEN_LENGTH + 1];
    if (!read_identifier(name)) return LEX_EOF;
    if (defn_t *d = lookup_define(name)) {
        expand_result_t r = expand_macro(d);
        if (r == EXPAND_FAILED) return LEX_EOF;
        // The expansion already stands at outp, and putting "(:" in front of it makes yylex come
        // back here with the macro's text. This step is counted as well, which bounds macros that
        // expand to further macros.
        if (r == EXPAND_DONE) return count_expansion() && add_input("(:", 2) ? 0 : LEX_EOF;
    }
    ident_hash_elem_t *ihe = lookup_ident(name);
    if (ihe && !(ihe->token & ID_RESERVED)) {
        skip_blanks();
        // Only a bare name followed by ':' or ',' is a named opening, as in "(: foo :)" or "(:
        // foo, 1 :)". No function context is pushed for it, and the ':' or ',' stays unread.
        int value = *outp == ':' || *outp == ',' ? named_open_value(ihe, *outp) : -1;
        if (value >= 0) {
            yylval.number = value;
            return L_NAMED_FUNCTION_OPEN;
        }
    }
    // In "(: foo(1) :)" the name begins an ordinary expression, so it is put back to be read as
    // the next token.
    outp = cur_buf.end - name_distance;
    push_function_context(0);
    return L_FUNCTION_OPEN;
}

int read_parameter() {
    int n = 0;
    while (is_digit(*outp)) {
        n = n * 10 + (*outp++ - '0');
        // Keeps n small enough that the next multiplication cannot overflow, yet above
        // MAX_PARAMETER so that the number is still refused.
        if (n > PARAMETER_SATURATION) n = PARAMETER_SATURATION;
    }
    function_context_t *f = current_function_context;
    if (!f) {
        lex_error("$var illegal outside of function pointer.");
    } else if (f->num_parameters == FUNCTION_CONTEXT_ANONYMOUS) {
        lex_error("$var illegal inside anonymous function pointer.");
    } else if (n < 1) {
        lex_error("In function parameter $num, num must be >= 1.");
    } else if (n > MAX_PARAMETER) {
        lex_error("only 256 parameters allowed.");
    } else if (n > f->num_parameters) {
        // The context remembers the highest parameter used: $3 raises num_parameters to 3, and a
        // later $1 leaves it there.
        f->num_parameters = n;
    }
    // The token carries a zero-based index, so $1 gives 0 and $256 gives 255. Numbers out of range
    // give 0, so the parser gets a usable index after the error.
    yylval.number = n >= 1 && n <= MAX_PARAMETER ? n - 1 : 0;
    return L_PARAMETER;
}

int assign(int instruction) {
    yylval.number = instruction;
    return L_ASSIGN;
}

int order(int token, int instruction) {
    yylval.number = instruction;
    return token;
}

// At the end of the current file's text: resumes an includer (returns 0)
// or ends the main file.
int end_of_text() {
    if (cur_buf.cut) {
        lex_fatal("Line too long.");
        return LEX_EOF;
    }
    if (incnum() > 0) {
        end_include();
        return 0;
    }
    if (cur_buf.partial_last) {
        // A last line without a newline was never seen by count_line. The flag is cleared so that
        // it cannot be counted twice.
        total_lines++;
        cur_buf.partial_last = false;
    }
    close_conditionals();
    close_file_run();
    // Set last, because errors and warnings raised by the steps above would otherwise be dropped.
    lex_stopped = true;
    return LEX_EOF;
}

void reset_function_contexts() {
    function_depth = 0;
    current_function_context = nullptr;
}

}  // namespace

lex_client_t lex_client = {default_error, default_warning, default_add_include_file, default_file_run, nullptr};

void lex_error(const char *fmt, ...) {
    if (lex_stopped) return;
    va_list ap;
    va_start(ap, fmt);
    report(lex_client.error, fmt, ap);
    va_end(ap);
}

void lex_fatal(const char *fmt, ...) {
    if (lex_stopped) return;
    va_list ap;
    va_start(ap, fmt);
    report(lex_client.error, fmt, ap);
    va_end(ap);
    // Set after the report, since the message would be suppressed otherwise. Later errors are
    // silent, so one fatal error ends the messages of the compilation.
    lex_stopped = true;
}

void lex_warning(const char *fmt, ...) {
    if (lex_stopped || !(pragmas & PRAGMA_WARNINGS)) return;
    va_list ap;
    va_start(ap, fmt);
    report(lex_client.warning, fmt, ap);
    va_end(ap);
}

void count_line() {
    current_line++;
    total_lines++;
    // The expansion limit applies per source line, so the count restarts here.
    num_expansions = 0;
}

bool count_expansion() {
    if (++num_expansions > MAX_EXPANSIONS_PER_LINE) {
        lex_fatal("Too many macro expansions");
        return false;
    }
    return true;
}

bool skip_block_comment() {
    for (;;) {
        if (at_buffer_end()) {
            fatal_at_end("End of file in a comment");
            return false;
        }
        char c = *outp++;
        if (c == '*' && *outp == '/') {
            outp++;
            return true;
        }
        if (c == '/' && *outp == '*') lex_warning("/* found in comment.");
        if (c == '\n') count_line();
    }
}

void skip_blanks_and_comments() {
    // Newlines are not blanks here, so the skip stops at the end of a line unless a block comment
    // carries it further.
    while (!at_input_end()) {
        if (is_blank(*outp)) {
            outp++;
        } else if (outp[0] == '/' && outp[1] == '*') {
            outp += 2;
            if (!skip_block_comment()) return;
        } else if (outp[0] == '/' && outp[1] == '/') {
            while (!at_buffer_end() && *outp != '\n') outp++;
        } else {
            return;
        }
    }
}

void reset_lex_client() {
    lex_client.error = default_error;
    lex_client.warning = default_warning;
    lex_client.add_include_file = default_add_include_file;
    lex_client.file_run = default_file_run;
}

void push_function_context(int num_parameters) {
    if (function_depth >= MAX_FUNCTION_DEPTH) {
        lex_error("Function pointers nested too deep.");
        // The depth is counted even though nothing is pushed, so each push still matches one pop.
        // References made at that depth use the deepest stored context.
        function_depth++;
        return;
    }
    function_context_t *f = &function_contexts[function_depth++];
    f->num_parameters = num_parameters;
    f->values_list = nullptr;
    f->parent = current_function_context;
    current_function_context = f;
}

void pop_function_context() {
    if (function_depth == 0) return;
    function_depth--;
    // A depth still at or above the limit belongs to a push that stored nothing, so the current
    // context stays as it is.
    if (function_depth < MAX_FUNCTION_DEPTH) current_function_context = function_contexts[function_depth].parent;
}

void start_new_file(int fd) {
    // Cleared first so that errors raised during the rest of the set-up are reported. current_file
    // must already name the file, since the defines below and main_file come from it.
    lex_stopped = false;
    pending_token = 0;
    num_expansions = 0;
    cond_stop = -1;
    clear_file_defines();
    main_file = current_file;
    std::string file = current_file ? current_file : "";
    // For std/room.c this gives "std/", so __DIR__ is "/std/". Without a slash rfind returns npos,
    // adding one wraps to 0, and __DIR__ is just "/".
    std::string dir = file.substr(0, file.rfind('/') + 1);
    add_define("__FILE__", -1, ("\"/" + file + "\"").c_str());
    add_define("__DIR__", -1, ("\"/" + dir + "\"").c_str());
    current_line = 1;
    current_line_base = 0;
    current_line_saved = 0;
    total_lines = 0;
    pragmas = default_pragmas;
    reset_function_contexts();
    discard_conditionals();
    if (!load_input(&cur_buf, fd)) {
        // Static because cur_buf and outp keep pointing at it after the return; readers then find
        // an empty text instead of a null pointer.
        static char empty[1];
        cur_buf = {nullptr, 0, empty, false, false};
        outp = empty;
        lex_fatal("Unexpected end of file");
        return;
    }
    outp = input_start(&cur_buf);
    at_line_start = true;
    const char *global = config_str[GLOBAL_INCLUDE_FILE];
    // Comes last because handle_include saves the main file's position and line counters to return
    // to. The flag keeps it from consuming a newline at outp, which here would be the main file's
    // own first line.
    if (global && *global) handle_include(global, true);
}

void end_new_file() {
    // Must precede free_input: dropping an include frees its buffer and restores the includer's,
    // so that cur_buf is the main file's buffer when it is freed below.
    drop_includes();
    discard_conditionals();
    free_input(&cur_buf);
    outp = nullptr;
    clear_file_defines();
    reset_function_contexts();
    pending_token = 0;
    lex_stopped = true;
}

const char *main_file_name() { return main_file; }

void show_error_context(char *buf, size_t size, bool lookahead_is_eof) {
    std::string text = lookahead_is_eof ? " around " : " before ";
    // outp is null after end_new_file, and that case is shown as the end of the file.
    if (!outp || at_buffer_end()) {
        text += "the end of file";
    } else if (*outp == '\n') {
        text += "the end of line";
    } else {
        const char *p = outp;
        for (int i = 0; i < ERROR_CONTEXT_CHARS && p < cur_buf.end && *p != '\n'; i++) text += *p++;
    }
    text += '\n';
    snprintf(buf, size, "%s", text.c_str());
}

int yylex() {
    // Tested before lex_stopped so that the second token of a pair is still delivered.
    if (pending_token) {
        int t = pending_token;
        pending_token = 0;
        return t;
    }
    if (lex_stopped) return LEX_EOF;
    for (;;) {
        // A loop, because a directive may itself leave outp at the start of a line: handle_include
        // sets the flag again, and the first line of the included file may be another directive.
        // Clearing the flag before the call keeps that setting.
        while (at_line_start) {
            at_line_start = false;
            if (*outp == '#') {
                outp++;
                handle_directive();
                if (lex_stopped) return LEX_EOF;
            }
        }
        char *start = outp;
        // Read as unsigned so that bytes above 127 stay positive in the switch and in the hex form
        // of the error message.
        int c = static_cast<unsigned char>(*outp++);
        int t;
        switch (c) {
        case '\0':
            // A NUL before the end of the buffer is an illegal character in the source; only the
            // one at cur_buf.end marks the end of the text.
            if (start < cur_buf.end) break;
            // Steps back onto the end mark, so outp does not run past the buffer and further calls
            // still see the end.
            outp = start;
            t = end_of_text();
            if (t) return t;
            continue;
        case '\n':
            count_line();
            at_line_start = true;
            continue;
        case ' ':
        case '\t':
        case '\v':
        case '\f':
        case '\r':
            continue;
        case '/':
            if (*outp == '/') {
                while (!at_buffer_end() && *outp != '\n') outp++;
                continue;
            }
            if (*outp == '*') {
                outp++;
                if (!skip_block_comment()) return LEX_EOF;
                continue;
            }
            if (*outp == '=') {
                outp++;
                return assign(F_DIV_EQ);
            }
            return '/';
        case '+':
            if (*outp == '+') return outp++, L_INC;
            if (*outp == '=') return outp++, assign(F_ADD_EQ);
            return '+';
        case '-':
            if (*outp == '-') return outp++, L_DEC;
            if (*outp == '=') return outp++, assign(F_SUB_EQ);
            if (*outp == '>') return outp++, L_ARROW;
            return '-';
        case '*':
            if (*outp == '=') return outp++, assign(F_MULT_EQ);
            return '*';
        case '%':
            if (*outp == '=') return outp++, assign(F_MOD_EQ);
            return '%';
        case '&':
            if (*outp == '&') return outp++, L_LAND;
            if (*outp == '=') return outp++, assign(F_AND_EQ);
            return '&';
        case '|':
            if (*outp == '|') return outp++, L_LOR;
            if (*outp == '=') return outp++, assign(F_OR_EQ);
            return '|';
        case '^':
            if (*outp == '=') return outp++, assign(F_XOR_EQ);
            return '^';
        case '<':
            // The longest operator is tried first; testing "<<" before "<<=" would split the
            // latter into a shift and an assignment.
            if (outp[0] == '<' && outp[1] == '=') return outp += 2, assign(F_LSH_EQ);
            if (*outp == '<') return outp++, L_LSH;
            if (*outp == '=') return outp++, order(L_ORDER, F_LE);
            return order('<', F_LT);
        case '>':
            if (outp[0] == '>' && outp[1] == '=') return outp += 2, assign(F_RSH_EQ);
            if (*outp == '>') return outp++, L_RSH;
            if (*outp == '=') return outp++, order(L_ORDER, F_GE);
            return order('>', F_GT);
        case '=':
            if (*outp == '=') return outp++, L_EQ;
            return assign(F_ASSIGN);
        case '!':
            if (*outp == '=') return outp++, L_NE;
            return L_NOT;
        case ':':
            if (*outp == ':') return outp++, L_COLON_COLON;
            return ':';
        case '.':
            if (outp[0] == '.' && outp[1] == '.') return outp += 2, L_DOT_DOT_DOT;
            if (*outp == '.') return outp++, L_RANGE;
            break;
        case '(':
            // Moves over blanks and comments only when an opening really follows, so "( {" reads
            // like "({". Otherwise outp is untouched and "(" is returned alone.
            if (const char *opening = spaced_opening(outp)) skip_to_opening(opening);
            if (*outp == '{') return outp++, L_ARRAY_OPEN;
            if (*outp == '[') return outp++, L_MAPPING_OPEN;
            if (*outp == ':') {
                outp++;
                t = function_open();
                if (t) return t;
                continue;
            }
            return '(';
        case ')':
        case ',':
        case ';':
        case '?':
        case '[':
        case ']':
        case '{':
        case '}':
        case '~':
            return c;
        case '$':
            if (is_digit(*outp)) return read_parameter();
            return '$';
        case '"':
            return read_string();
        case '\'':
            return read_char_constant();
        case '@':
            t = read_block();
            if (t) return t;
            continue;
        default:
            if (is_digit(c)) return read_number(start);
            if (is_ident_start(c)) {
                // The first character was already consumed by the switch, and read_name needs the
                // whole name.
                outp = start;
                t = read_name();
                if (t) return t;
                continue;
            }
            break;
        }
        // The character has been consumed, so the loop goes on with the next one and the
        // compilation continues after the error.
        lex_error("Illegal character (hex %02x) '%c'", c, c);
    }
}
