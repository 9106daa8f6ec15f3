// The preprocessor's macro table (64 chains by name hash), #define and
// #undef, and macro expansion: a call's replacement text is pushed back
// into the input in front of the read position.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/lex_internal.h"
#include "core/hash.h"
#include "core/xalloc.h"

namespace {

// Must stay a power of two: defhash keeps the low bits of the hash with DEFHASH - 1 as the mask.
constexpr int DEFHASH = 64;
constexpr int DEFINE_HASH_CHARS = 10;
constexpr size_t MAX_NAME_LENGTH = 255;
constexpr size_t MAX_MACRO_PARAMS = 24;
constexpr size_t MAX_MACRO_BODY = 4094;
// The comma check in collect_arguments counts the argument still to come, so 24 arguments pass,
// the same number as MAX_MACRO_PARAMS.
constexpr size_t MAX_CALL_ARGS = 25;        // a call with this many arguments is refused
constexpr size_t MAX_ARGS_TEXT = 10000;     // bytes of a call's argument text
constexpr size_t MAX_EXPANSION = MAX_PUSHBACK;
// In a function-like body "@" + 'A' + i stands for parameter i; "@@" is "@".
constexpr char PARAM_MARK = '@';

// A name has at most one entry, because add_define and add_predefine search before they insert. An
// #undef'd entry stays in its chain with MACRO_UNDEFINED set.
defn_t *defines[DEFHASH];

int defhash(const char *name) { return whashstr(name, DEFINE_HASH_CHARS) & (DEFHASH - 1); }

char *copy_text(const char *s) {
    size_t len = strlen(s);
    char *p = static_cast<char *>(xalloc(len + 1));
    memcpy(p, s, len + 1);
    return p;
}

// The entry of that name, visible or not.
defn_t *find_define(const char *name) {
    for (defn_t *d = defines[defhash(name)]; d; d = d->next)
        if (!strcmp(d->name, name)) return d;
    return nullptr;
}

// The old body is freed before the new one is copied, so `body` must not point into this entry's
// own text.
void set_body(defn_t *d, int num_params, const char *body) {
    free(d->body);
    d->body = copy_text(body);
    d->num_params = num_params;
}

// Does not look for an existing entry; callers have to try find_define first, or the new entry at
// the chain head would hide the older one.
defn_t *new_define(const char *name, int num_params, const char *body, int flags) {
    defn_t *d = static_cast<defn_t *>(xalloc(sizeof(defn_t)));
    d->name = copy_text(name);
    d->body = copy_text(body);
    d->num_params = num_params;
    d->flags = flags;
    int h = defhash(name);
    d->next = defines[h];
    defines[h] = d;
    return d;
}

void free_define(defn_t *d) {
    free(d->name);
    free(d->body);
    free(d);
}

// Removes the entries for which `drop` holds.
template <typename Pred> void sweep_defines(Pred drop) {
    for (defn_t *&head : defines) {
        // `link` is the pointer that leads to the current entry, whether chain head or a `next`
        // field, so both unlink the same way. After a removal it stays put, as it already points
        // at the following entry.
        defn_t **link = &head;
        while (defn_t *d = *link) {
            if (drop(d)) {
                *link = d->next;
                free_define(d);
            } else {
                d->flags &= ~MACRO_UNDEFINED;
                link = &d->next;
            }
        }
    }
}

const char *skip_blanks(const char *p) {
    while (is_blank(*p)) p++;
    return p;
}

// Copies a quoted piece starting at *p (the quote) into out, doubling
// every '@'; stops after the closing quote or at the end of the text.
const char *copy_quoted(const char *p, std::string &out) {
    char quote = *p;
    out += *p++;
    while (*p) {
        char c = *p++;
        // Quoted text gets no parameter markers, but substitute looks for '@' inside quotes too,
        // so a literal one has to be doubled here as well.
        if (c == PARAM_MARK) out += PARAM_MARK;
        out += c;
        if (c == '\\' && *p) {
            out += *p++;
        } else if (c == quote) {
            break;
        }
    }
    return p;
}

// The stored body of a function-like macro: parameter names replaced by
// their markers outside quotes, every literal '@' doubled.
std::string mark_parameters(const char *body, const std::vector<std::string> &params) {
    // With parameters x and y, the body `x+max(y,0x1F)` becomes `@A+max(@B,0x1F)`. Words are
    // compared whole, so the x in max is left alone, and a run that starts with a digit is copied
    // without any lookup, which protects the x in 0x1F.
    std::string out;
    const char *p = body;
    while (*p) {
        if (*p == '"' || *p == '\'') {
            p = copy_quoted(p, out);
        } else if (is_ident_start(*p)) {
            const char *start = p;
            while (is_ident_char(*p)) p++;
            std::string word(start, p);
            size_t i = 0;
            while (i < params.size() && params[i] != word) i++;
            if (i < params.size()) {
                out += PARAM_MARK;
                // handle_define admits at most 24 parameters, so the letters run from 'A' to 'X'
                // and cannot be mistaken for a second '@'.
                out += static_cast<char>('A' + i);
            } else {
                out += word;
            }
        } else if (is_ident_char(*p)) {
            while (is_ident_char(*p)) out += *p++;
        } else {
            if (*p == PARAM_MARK) out += PARAM_MARK;
            out += *p++;
        }
    }
    return out;
}

// Replaces the markers of a function-like body by the arguments, "@@" by
// "@", and deletes every "##" with the blanks around it. False when the
// result exceeds MAX_EXPANSION.
bool substitute(const char *body, const std::vector<std::string> &args, std::string &out) {
    char quote = 0;
    for (const char *p = body; *p;) {
        char c = *p;
        // Tested before the quote state, because '@' was doubled inside quotes too. The pair has
        // to be recognised before the single marker below, or its second '@' would be read as a
        // parameter letter.
        if (c == PARAM_MARK && p[1] == PARAM_MARK) {
            out += PARAM_MARK;
            p += 2;
        } else if (c == PARAM_MARK && p[1]) {
            // A character below 'A' wraps to a huge unsigned index, so the bound check drops it
            // like any other index without an argument.
            size_t i = p[1] - 'A';
            // The argument goes in as it is and is not scanned again: an '@' or "##" inside it
            // stays, and a quote in it does not change `quote`.
            if (i < args.size()) out += args[i];
            p += 2;
        } else if (quote) {
            out += c;
            p++;
            if (c == '\\' && *p) {
                out += *p++;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            out += c;
            p++;
        } else if (c == '#' && p[1] == '#') {
            while (!out.empty() && is_blank(out.back())) out.pop_back();
            p = skip_blanks(p + 2);
        } else {
            out += c;
            p++;
        }
        if (out.size() > MAX_EXPANSION) return false;
    }
    return true;
}

// Pushes a replacement text back; a blank keeps it apart from the input
// that follows unless a blank is already there.
bool push_expansion(std::string text) {
    // If X is defined as `+`, the input `X+` becomes `+ +`, two tokens, instead of `++`. At the
    // end of an #if argument no blank is added, since what follows is not part of it.
    if (!at_input_end() && !is_blank(*outp) && *outp != '\n') text += ' ';
    // add_input may move the text to a new block and change outp, so pointers into the input taken
    // earlier are invalid afterwards.
    return add_input(text);
}

std::string trimmed(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) a++;
    while (b > a && is_blank(s[b - 1])) b--;
    return s.substr(a, b - a);
}

// Copies a quoted piece of a call's arguments from the input. False after
// a fatal error.
bool copy_quoted_arg(char quote, std::string &text) {
    text += quote;
    for (;;) {
        if (at_input_end()) {
            lex_fatal("Unexpected end of file");
            return false;
        }
        char c = *outp++;
        if (c == '\n') {
            lex_fatal("Newline in string");
            return false;
        }
        if (c == '\\' && !at_input_end()) {
            // A backslash at the end of a line joins the lines: both characters are dropped from
            // the argument, but the newline still has to be counted to keep line numbers right.
            if (*outp == '\n') {
                outp++;
                count_line();
                continue;
            }
            text += c;
            c = *outp++;
        }
        text += c;
        if (c == quote) return true;
    }
}

// Reads the arguments of a call after its "(", up to the matching ")".
// False after a fatal error.
bool collect_arguments(std::vector<std::string> &args) {
    std::string text;
    // Counts the parentheses opened inside the call; only a comma at depth 0 separates arguments.
    // `F(g(a,b),c)` yields `g(a,b)` and `c`.
    int depth = 0;
    for (;;) {
        if (at_input_end()) {
            lex_fatal("Unexpected end of file");
            return false;
        }
        char c = *outp++;
        switch (c) {
        case '(':
            depth++;
            text += c;
            break;
        case ')':
            if (depth == 0) {
                // The last argument is added here even when empty, so `F()` yields one empty
                // argument; expand_macro sorts out what that means.
                args.push_back(trimmed(text));
                return true;
            }
            depth--;
            text += c;
            break;
        case ',':
            if (depth > 0) {
                text += c;
                break;
            }
            args.push_back(trimmed(text));
            text.clear();
            if (args.size() + 1 >= MAX_CALL_ARGS) {
                lex_fatal("Maximum macro argument count exceeded");
                return false;
            }
            break;
        case '"':
        case '\'':
            if (!copy_quoted_arg(c, text)) return false;
            break;
        case '\n':
            // A call may span lines. Each newline is counted but becomes a blank, so the
            // replacement text does not bring it back into the input to be counted twice.
            count_line();
            text += ' ';
            break;
        case '#':
            if (*outp != '#') {
                lex_fatal("'#' expected");
                return false;
            }
            outp++;
            text += "##";
            break;
        case '/':
            if (*outp == '*' || *outp == '/') {
                outp--;
                skip_blanks_and_comments();
                // The skipping routine returns nothing; an unterminated comment shows only through
                // lex_stopped.
                if (lex_stopped) return false;
                text += ' ';
            } else {
                text += c;
            }
            break;
        default:
            text += c;
            break;
        }
        // `text` starts afresh after each separating comma, so the limit applies to one argument
        // at a time.
        if (text.size() > MAX_ARGS_TEXT) {
            lex_fatal("Macro argument overflow");
            return false;
        }
    }
}

}  // namespace

defn_t *lookup_define(const char *name) {
    defn_t *d = find_define(name);
    return d && !(d->flags & MACRO_UNDEFINED) ? d : nullptr;
}

void add_define(const char *name, int num_params, const char *body) {
    defn_t *d = find_define(name);
    if (!d) {
        new_define(name, num_params, body, 0);
        return;
    }
    // Refused even when the new definition is identical to the predefined one.
    if (d->flags & MACRO_PREDEFINED) {
        lex_error("Illegal to redefine predefined value.");
        return;
    }
    if (d->flags & MACRO_UNDEFINED) {
        d->flags &= ~MACRO_UNDEFINED;
        set_body(d, num_params, body);
        return;
    }
    // Bodies are compared in stored form, where parameters are numbered: `F(a) a+1` and `F(b) b+1`
    // are both `@A+1`, so the second causes no warning.
    if (d->num_params == num_params && !strcmp(d->body, body)) return;
    lex_warning("redefinition of #define %s\n", name);
    set_body(d, num_params, body);
}

// Stores the body as given, without mark_parameters, so a function-like body must already hold its
// markers. An existing entry of the name is taken over and becomes visible again.
void add_predefine(const char *name, int num_params, const char *body) {
    defn_t *d = find_define(name);
    if (d) {
        set_body(d, num_params, body);
        d->flags = MACRO_PREDEFINED;
        return;
    }
    new_define(name, num_params, body, MACRO_PREDEFINED);
}

void free_defines() {
    sweep_defines([](defn_t *) { return true; });
}

void clear_file_defines() {
    sweep_defines([](defn_t *d) { return !(d->flags & MACRO_PREDEFINED); });
}

// An unknown name is silently ignored. The entry is only hidden, not freed, so a later #define can
// reuse it without a redefinition warning.
void handle_undef(const char *name) {
    defn_t *d = find_define(name);
    if (!d) return;
    if (d->flags & MACRO_PREDEFINED) {
        lex_error("Illegal to #undef a predefined value.");
        return;
    }
    d->flags |= MACRO_UNDEFINED;
}

void handle_define(const char *arg) {
    // The added blank lets `#define X` with no body pass the check that a blank follows the name;
    // it is trimmed off the body later.
    std::string line = std::string(arg) + ' ';
    const char *p = line.c_str();
    if (!is_ident_start(*p)) {
        lex_fatal("Illegal macro symbol");
        return;
    }
    std::string name;
    while (is_ident_char(*p)) {
        name += *p++;
        if (name.size() > MAX_NAME_LENGTH) {
            lex_fatal("Name too long");
            return;
        }
    }
    // The parenthesis must touch the name: `F(x)` has a parameter, while `F (x)` is object-like
    // with the body `(x)`.
    if (*p == '(') {
        std::vector<std::string> params;
        p = skip_blanks(p + 1);
        if (*p == ')') {
            p++;
        } else {
            for (;;) {
                p = skip_blanks(p);
                std::string param;
                while (is_ident_char(*p) || *p == '#') {
                    param += *p++;
                    if (param.size() > MAX_NAME_LENGTH) {
                        lex_fatal("Name too long");
                        return;
                    }
                }
                if (param.empty()) {
                    lex_error("Missing ',' in #define parameter list");
                    return;
                }
                if (params.size() == MAX_MACRO_PARAMS) {
                    lex_fatal("Too many macro arguments");
                    return;
                }
                params.push_back(param);
                p = skip_blanks(p);
                if (*p == ')') {
                    p++;
                    break;
                }
                if (*p != ',') {
                    lex_error("Missing ',' in #define parameter list");
                    return;
                }
                p++;
            }
        }
        // The length limit applies to the marked text, in which a parameter takes two bytes
        // whatever its name and a literal '@' also takes two.
        std::string body = trimmed(mark_parameters(skip_blanks(p), params));
        if (body.size() > MAX_MACRO_BODY) {
            lex_fatal("Macro text too long");
            return;
        }
        add_define(name.c_str(), static_cast<int>(params.size()), body.c_str());
        return;
    }
    if (!is_blank(*p) && *p != '\\') {
        lex_fatal("Illegal macro symbol");
        return;
    }
    if (*p == '\\') p++;
    std::string body = trimmed(p);
    if (body.size() > MAX_MACRO_BODY) {
        lex_fatal("Macro text too long");
        return;
    }
    add_define(name.c_str(), -1, body.c_str());
}

expand_result_t expand_macro(defn_t *d) {
    // Counting comes first because a replacement is read again as input: a macro whose body names
    // itself would otherwise expand without end.
    if (!count_expansion()) return EXPAND_FAILED;
    // Object-like bodies are stored without markers, so they skip substitute; an '@' or "##" in
    // them is pushed back unchanged.
    if (d->num_params < 0) return push_expansion(d->body) ? EXPAND_DONE : EXPAND_FAILED;
    skip_blanks_and_comments();
    if (lex_stopped) return EXPAND_FAILED;
    if (at_input_end() || *outp != '(') {
        lex_error("Missing '(' in macro call");
        return EXPAND_NOT_CALLED;
    }
    outp++;
    std::vector<std::string> args;
    if (!collect_arguments(args)) return EXPAND_FAILED;
    // Empty parentheses mean no arguments only for a macro without parameters; with one parameter,
    // the empty text is a valid argument.
    if (d->num_params == 0 && args.size() == 1 && args[0].empty()) args.clear();
    if (args.size() != static_cast<size_t>(d->num_params)) {
        lex_error("Wrong number of macro arguments");
        // The call has been consumed and nothing replaces it, so lexing goes on after its closing
        // parenthesis.
        return EXPAND_DONE;
    }
    std::string text;
    if (!substitute(d->body, args, text)) {
        lex_fatal("Macro expansion overflow");
        return EXPAND_FAILED;
    }
    return push_expansion(text) ? EXPAND_DONE : EXPAND_FAILED;
}
