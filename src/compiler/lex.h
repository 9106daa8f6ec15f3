// The lexer and preprocessor: turns one LPC source file and the files it
// includes into the token stream read by the parser through yylex(), running
// directives, expanding macros and keeping the line accounting as it reads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/pragma.h"

struct ident_hash_elem_t;
struct parse_node_t;

// Token codes. A single-character token ( ) , ; ? [ ] { } ~ : + - * / % & | ^
// < > $ is its own character code; '<' and '>' also carry their comparison
// instruction in yylval.number, like L_ORDER, so one rule can handle all four.
enum lex_token_t : int {
    LEX_EOF = -1,  // end of the main file, after a fatal error, and the word `asm`

    L_STRING = 257,  // yylval.string: the literal's text (a text block included)
    L_NUMBER,        // yylval.number: decimal, hex or character constant
    L_REAL,          // yylval.real
    L_IDENTIFIER,    // yylval.string: a name the identifier table does not know
    L_DEFINED_NAME,  // yylval.ihe: a known name that is not a reserved word
    L_BASIC_TYPE,    // yylval.number: CT_* code of int string object ... mixed void
    L_TYPE_MODIFIER, // yylval.number: MOD_* bit of static nomask private ...

    L_IF,
    L_ELSE,
    L_SWITCH,
    L_CASE,
    L_DEFAULT,
    L_WHILE,
    L_DO,
    L_FOR,
    L_FOREACH,
    L_IN,
    L_BREAK,
    L_CONTINUE,
    L_RETURN,
    L_INHERIT,
    L_EFUN,
    L_CLASS,
    L_NEW,
    L_CATCH,
    L_SSCANF,
    L_PARSE_COMMAND,
    L_TIME_EXPRESSION,

    L_ASSIGN,  // = += -= ... yylval.number: the instruction of the operation
    L_ORDER,   // <= >= yylval.number: the comparison instruction
    L_EQ,      // ==
    L_NE,      // !=
    L_INC,     // ++
    L_DEC,     // --
    L_LAND,    // &&
    L_LOR,     // ||
    L_NOT,     // !
    L_LSH,     // <<
    L_RSH,     // >>
    L_RANGE,   // ..
    L_DOT_DOT_DOT,
    L_ARROW,           // ->
    L_COLON_COLON,     // ::
    // The openings may have blanks, newlines and comments after the "(".
    L_ARRAY_OPEN,      // ({
    L_MAPPING_OPEN,    // ([
    L_FUNCTION_OPEN,   // (: not followed by a usable name; a context is open
    L_NAMED_FUNCTION_OPEN,  // (: name  yylval.number: index * 256 + FP_OPEN_* kind
    L_PARAMETER,       // $N  yylval.number: N - 1

    L_LAST_TOKEN
};

// Kinds carried by L_NAMED_FUNCTION_OPEN (low byte of yylval.number); the
// first three equal the function-pointer constructor kinds.
enum {
    FP_OPEN_FUNCTION = 2,  // index: runtime slot of a function of this program
    FP_OPEN_EFUN = 3,      // index: position in the efun prototype table
    FP_OPEN_SIMUL = 4,     // index: simulated efun number
    FP_OPEN_GLOBAL = 6,    // index: global variable (only before ':')
    FP_OPEN_LOCAL = 7,     // index: local variable (only before ':')
};
constexpr int FP_OPEN_KIND_BITS = 8;  // yylval.number = index << 8 | kind

// Semantic value of the last token. Texts (L_STRING, L_IDENTIFIER) are
// scratch pieces (compiler/scratchpad.h) handed to the parser, which may
// join or free them; scratch_destroy releases what is left.
union token_value_t {
    int32_t number;
    float real;
    char *string;
    ident_hash_elem_t *ihe;
};
extern token_value_t yylval;

// Pragmas of the file being read; each file starts with default_pragmas.
extern int pragmas;

// Line accounting. The absolute line of a token (every line read in this
// compilation, in reading order, from 1) is current_line + current_line_base.
extern int current_line;
extern int current_line_base;
extern int current_line_saved;  // total_lines when the last file run was closed
extern int total_lines;
// Name of the file being read, relative to the mudlib root, as a shared
// string. The compiler sets it (with one reference) before start_new_file
// and releases it after end_new_file; includes switch it and restore it.
extern char *current_file;
extern int current_file_id;  // number of current_file in the program's file table

// What the lexer needs from the compiler and the master. The compiler
// installs its routines for a compilation; the defaults write reports to
// the debug log and keep no file table. valid_include is installed once by
// whoever owns the master and stays across compilations.
struct lex_client_t {
    // A counted compile error (yyerror); fatal lexical errors come here too,
    // after which yylex returns LEX_EOF.
    void (*error)(const char *message);
    // A warning; only called while PRAGMA_WARNINGS is set (yywarn).
    void (*warning)(const char *message);
    // Registers an included file (relative name, no leading slash) in the
    // program's file table; returns its file id.
    int (*add_include_file)(const char *name);
    // Closes a file run: line_count lines (more than 0) of file `file_id`.
    void (*file_run)(int line_count, int file_id);
    // The master's valid_compile for an include; `path` is "/" + the
    // normalised path. Non-zero allows. Null allows every include.
    int (*valid_include)(const char *path);
};
extern lex_client_t lex_client;
// Puts the default error, warning, add_include_file and file_run routines
// back into lex_client; valid_include is kept.
void reset_lex_client();

// Prepares reading a new main file from descriptor `fd` (read to its end;
// the caller keeps and closes the descriptor). current_file must be set.
void start_new_file(int fd);
// Returns the next token and sets yylval; LEX_EOF at the end of the main
// file and from then on, and at once after a fatal lexical error.
int yylex();
// Closes all open includes and conditionals, releases the buffers and
// clears the non-predefined macros.
void end_new_file();
// The name of the outermost file being compiled (current_file of the start).
const char *main_file_name();
// Writes the error-context text (" before ..." up to the end of the line and
// a newline) into buf (NUL-terminated, cut to size). `lookahead_is_eof` is
// true when the parser's look-ahead token is the end of input (" around ").
void show_error_context(char *buf, size_t size, bool lookahead_is_eof);

// Start-up: the include search list from the "include dirs" value (exits
// the process when it is missing or holds ".."), and the predefined macros.
void set_inc_list(const char *list);
void add_predefines();

// Macro table. Bodies of function-like macros hold parameter markers.
struct defn_t {
    defn_t *next;
    char *name;
    char *body;
    int num_params;  // -1: object-like
    int flags;       // MACRO_*
};
enum : int { MACRO_UNDEFINED = 0x1, MACRO_PREDEFINED = 0x2 };
// The visible macro of that name, or null.
defn_t *lookup_define(const char *name);
void add_define(const char *name, int num_params, const char *body);
void add_predefine(const char *name, int num_params, const char *body);
// Removes every macro, the predefined ones included.
void free_defines();

// Function-pointer contexts: opened by the lexer at "(:" (and by the parser
// for an anonymous function body), closed by the parser at the matching end.
constexpr int MAX_FUNCTION_DEPTH = 10;
constexpr int FUNCTION_CONTEXT_ANONYMOUS = -2;
struct function_context_t {
    int num_parameters;          // highest $N seen, FUNCTION_CONTEXT_ANONYMOUS in an anonymous body
    parse_node_t *values_list;   // values captured; kept by the compiler
    function_context_t *parent;  // enclosing context or null
};
// The innermost open context, or null.
extern function_context_t *current_function_context;
// Opens a context (num_parameters 0, or FUNCTION_CONTEXT_ANONYMOUS);
// beyond MAX_FUNCTION_DEPTH reports "Function pointers nested too deep."
// and counts the level without a record, so pops stay balanced.
void push_function_context(int num_parameters);
void pop_function_context();
