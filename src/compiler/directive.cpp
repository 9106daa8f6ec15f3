// Preprocessor directives: reading a directive line, dispatching it, the
// conditional stack with the skipping of inactive lines, #pragma and #echo.
#include <cstring>
#include <string>
#include <vector>

#include "compiler/lex_internal.h"
#include "core/debug_log.h"

namespace {

// States of an open conditional.
enum : int {
    COND_NOT_TAKEN = 1,  // no branch taken yet; an #else or #elif may switch on
    COND_TAKEN = 2,      // a branch was taken; the rest up to #endif is skipped
};

std::vector<int> conditionals;

constexpr const char PRAGMA_CLEAR_PREFIX[] = "no_";

const char *skip_blanks(const char *p) {
    while (is_blank(*p)) p++;
    return p;
}

std::string first_word(const char *p) {
    const char *start = p;
    while (is_ident_char(*p)) p++;
    return std::string(start, p);
}

// Reads the rest of the directive line into `line`: comments outside double
// quotes removed, backslash-newline joining the next line. outp stays at
// the line's newline. False after a fatal error.
bool read_directive_line(std::string &line) {
    bool in_quote = false;
    while (!at_buffer_end() && *outp != '\n') {
        char c = *outp;
        if (c == '\\' && outp[1] == '\n') {
            outp += 2;
            count_line();
            continue;
        }
        if (in_quote) {
            line += c;
            outp++;
            if (c == '\\' && !at_buffer_end() && *outp != '\n') {
                line += *outp++;
            } else if (c == '"') {
                in_quote = false;
            }
        } else if (c == '"') {
            in_quote = true;
            line += c;
            outp++;
        } else if (c == '/' && outp[1] == '*') {
            outp += 2;
            if (!skip_block_comment()) return false;
            line += ' ';
        } else if (c == '/' && outp[1] == '/') {
            while (!at_buffer_end() && *outp != '\n') outp++;
        } else {
            line += c;
            outp++;
        }
        if (line.size() > static_cast<size_t>(MAX_TOKEN_LENGTH)) {
            lex_fatal("Line too long");
            return false;
        }
    }
    return true;
}

void consume_newline() {
    if (!at_buffer_end() && *outp == '\n') {
        outp++;
        count_line();
    }
}

// From a line start, skips lines up to the directive that ends the skipped
// branch at this nesting level (#else, #elif or #endif; only #endif when
// `to_endif`) and leaves outp at its '#'. False after a fatal error.
bool skip_lines(bool to_endif) {
    int level = 0;
    for (;;) {
        if (at_buffer_end()) {
            if (cur_buf.cut) {
                lex_fatal("Line too long.");
            } else {
                lex_fatal("Unexpected end of file while skipping");
            }
            return false;
        }
        if (*outp == '#') {
            std::string word = first_word(skip_blanks(outp + 1));
            if (word == "if" || word == "ifdef" || word == "ifndef") {
                level++;
            } else if (word == "endif") {
                if (level == 0) return true;
                level--;
            } else if ((word == "else" || word == "elif") && level == 0 && !to_endif) {
                return true;
            }
        }
        char *nl = static_cast<char *>(memchr(outp, '\n', cur_buf.end - outp));
        if (!nl) {
            outp = cur_buf.end;
            continue;
        }
        outp = nl + 1;
        count_line();
    }
}

// A condition has been evaluated: a true one reads on, a false one skips
// to the branch's end and leaves that directive to be read again.
void open_conditional(bool value) {
    if (value) {
        conditionals.push_back(COND_TAKEN);
        return;
    }
    consume_newline();
    if (!skip_lines(false)) return;
    conditionals.push_back(COND_NOT_TAKEN);
    at_line_start = true;
}

void skip_to_endif() {
    consume_newline();
    if (skip_lines(true)) at_line_start = true;
}

void handle_if(const char *arg, const char *directive) {
    bool leftover;
    int value = eval_condition(arg, &leftover);
    if (lex_stopped) return;
    if (leftover) {
        lex_error("Condition too complex in #%s", directive);
        return;
    }
    open_conditional(value != 0);
}

void handle_pragma(const char *arg) {
    std::string word = first_word(arg);
    const char *name = word.c_str();
    bool clear = !strncmp(name, PRAGMA_CLEAR_PREFIX, strlen(PRAGMA_CLEAR_PREFIX));
    if (clear) name += strlen(PRAGMA_CLEAR_PREFIX);
    const pragma_name_t *p = find_pragma(name);
    if (!p) {
        lex_warning("Unknown #pragma, ignored.");
    } else if (clear) {
        pragmas &= ~p->bit;
    } else {
        pragmas |= p->bit;
    }
}

}  // namespace

void handle_directive() {
    std::string line;
    if (!read_directive_line(line)) return;
    const char *p = skip_blanks(line.c_str());
    std::string directive = first_word(p);
    const char *arg = skip_blanks(p + directive.size());

    if (directive == "include") {
        handle_include(arg, false);
    } else if (directive == "define") {
        handle_define(arg);
    } else if (directive == "if") {
        handle_if(arg, "if");
    } else if (directive == "ifdef" || directive == "ifndef") {
        std::string name = first_word(arg);
        if (name.empty()) {
            lex_fatal("Illegal # command");
            return;
        }
        bool defined = lookup_define(name.c_str()) != nullptr;
        open_conditional(directive == "ifdef" ? defined : !defined);
    } else if (directive == "elif") {
        if (conditionals.empty()) {
            lex_fatal("Unexpected %celif", '#');
        } else if (conditionals.back() == COND_NOT_TAKEN) {
            conditionals.pop_back();
            handle_if(arg, "elif");
        } else {
            skip_to_endif();
        }
    } else if (directive == "else") {
        if (conditionals.empty()) {
            lex_fatal("Unexpected %celse", '#');
        } else if (conditionals.back() == COND_NOT_TAKEN) {
            conditionals.back() = COND_TAKEN;
        } else {
            skip_to_endif();
        }
    } else if (directive == "endif") {
        if (conditionals.empty()) {
            lex_fatal("Unexpected %cendif", '#');
        } else {
            conditionals.pop_back();
        }
    } else if (directive == "undef") {
        std::string name = first_word(arg);
        if (!name.empty()) handle_undef(name.c_str());
    } else if (directive == "echo") {
        debug_message("%s\n", arg);
    } else if (directive == "pragma") {
        handle_pragma(arg);
    } else {
        lex_error("Unrecognised # directive");
    }
}

size_t cond_depth() { return conditionals.size(); }

void cut_conditionals(size_t depth) {
    if (conditionals.size() <= depth) return;
    lex_error("Unterminated #if");
    conditionals.resize(depth);
}

void close_conditionals() {
    if (conditionals.empty()) return;
    lex_error(conditionals.back() == COND_TAKEN ? "Missing #endif" : "Missing #else/#elif");
    conditionals.clear();
}

void discard_conditionals() { conditionals.clear(); }
