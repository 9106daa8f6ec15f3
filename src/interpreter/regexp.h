// The driver's own regular-expression engine: regcomp turns a pattern into a
// small byte program, regexec searches a subject with a backtracking matcher
// that keeps its choice points on an explicit stack, regsub expands
// replacement text, and regerror reports failures as the caller's mode asks.
#pragma once
#include <cstddef>
#include <cstdint>

struct object_t;

// Group 0 is the whole match, groups 1..9 the parenthesised sub-patterns.
constexpr int NSUBEXP = 10;

// A compiled expression; allocated by regcomp as one block, released with
// free_regexp. The positions point into the subject of the last regexec.
struct regexp_t {
    const char *startp[NSUBEXP];  // null: the group took no part
    const char *endp[NSUBEXP];
    char regstart;                // first character of every match, or 0
    bool reganch;                 // matches only at the start of the subject
    const char *regmust;          // literal every match contains (in program), or null
    size_t regmlen;
    size_t size;                  // bytes of program
    unsigned char *program;       // starts with REGEXP_MAGIC
};

// What regerror does with a message, by the value of regexp_user.
constexpr int REGEXP_USER_EFUN = 1;  // keep it in regexp_error for the caller to raise
constexpr int REGEXP_USER_ED = 2;    // tell the command giver, as the line editor does

extern int regexp_user;
// The last message kept in REGEXP_USER_EFUN mode (a static text), or null.
extern const char *regexp_error;

// Delivers an editor-mode message to a user; the line editor installs it.
// While it is null such messages are dropped.
extern void (*regexp_tell_user)(object_t *user, const char *text);

// Compiles pattern. With parens_escaped 0, "(" and ")" group and "\(" "\)"
// are literal; otherwise the roles are swapped. Returns a new expression
// owned by the caller, or null after regerror.
regexp_t *regcomp(const char *pattern, int parens_escaped);
// Releases an expression made by regcomp (null is allowed).
void free_regexp(regexp_t *prog);

// Searches subject (whose first character counts as the start of the
// text): 1 when prog matches somewhere, with the group positions filled;
// 0 when it does not, or after regerror ("regexp too deep\n" when the
// backtrack stack would outgrow its limit). Each step of the search is
// charged against the evaluation budget, whose exhaustion raises the usual
// runtime error.
int regexec(regexp_t *prog, const char *subject);
// regexec searching only from `from` on, a position inside `text`, which
// stays the start of the text for "^" and the word operators (the editor's
// repeated substitution goes on after the previous match this way).
int regexec_from(regexp_t *prog, const char *text, const char *from);

// Writes source to dest (size bytes with the terminating NUL), replacing
// "&" by the last match and "\0".."\9" by its groups; "\\" and "\&" give
// the character itself. Returns dest, or null after regerror.
char *regsub(const regexp_t *prog, const char *source, char *dest, size_t size);

// Reports message according to regexp_user.
void regerror(const char *message);
