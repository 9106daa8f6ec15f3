// Re-indentation of the buffer as LPC code (the I command). Tokens are
// placed by operator precedence over a stack of open constructs, each entry
// holding a token class and the column its contents go to; the first token
// of a line decides where the line starts. Strings, comments, preprocessor
// lines and text blocks are passed over, and their state carries from one
// line to the next.
#include <cctype>
#include <string>
#include <vector>

#include "editor/ed_output.h"
#include "editor/ed_parse.h"
#include "editor/ed_status.h"

namespace {

// Token classes.
enum : int {
    C_SEMICOLON = 0,
    C_OPEN_BRACE = 1,
    C_CLOSE_BRACE = 2,
    C_COND_OPEN = 3,   // "(" right after if, for, while, do
    C_COND_CLOSE = 4,  // the ")" that closes it
    C_OPEN = 5,        // any other "(", and "["
    C_OPEN_PAIR = 6,   // "(:", "([", "({"
    C_CLOSE = 7,       // ")", "]", ":)", "})", "])"
    C_OTHER = 8,       // any other character or word
    C_ELSE = 9,
    C_IF = 10,
    C_FOR = 11,
    C_WHILE = 12,
    C_DO = 13,
    C_BOTTOM = 14,
};
// Precedences by class: the top entry, of class t, is popped before a token
// of class s while g[s] < f[t].
constexpr int f_prec[] = {7, 1, 7, 1, 2, 1, 1, 6, 4, 2, 6, 7, 7, 2, 0};
constexpr int g_prec[] = {2, 2, 1, 7, 1, 5, 5, 1, 3, 6, 2, 2, 2, 2, 0};

// Entries the stack holds at most, the bottom entry included.
constexpr size_t INDENT_STACK_MAX = 1023;
constexpr int TAB_WIDTH = 8;
constexpr size_t SHIFTED_LINE_MAX = ED_MAXLINE - 1;

struct indent_entry_t {
    int cls;
    int col;
};

// What carries over from line to line.
struct indent_state_t {
    std::vector<indent_entry_t> stack;
    int shiftwidth;
    int line_no;
    char quote;              // quote of a string continued by a backslash, or 0
    bool in_comment;         // a block comment continues
    int comment_shift;       // columns its continuation lines move by
    bool preprocessor_continues;
    std::string text_block;  // terminator word of an open text block, or ""
    bool cond_paren_next;    // the next "(" is of class C_COND_OPEN
};

// One line being processed.
struct indent_line_t {
    const std::string &text;
    size_t start;  // its first character after the leading blanks
    int old_col;   // the column that character is at now
    int new_col;   // where it goes; -1 while the line stays as it is
    bool first;    // the next token is the first of the line
};

bool is_word_start(char c) { return isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_word_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

int word_class(const std::string &word) {
    if (word == "else") return C_ELSE;
    if (word == "if") return C_IF;
    if (word == "for") return C_FOR;
    if (word == "while") return C_WHILE;
    if (word == "do") return C_DO;
    return C_OTHER;
}

// Indentation that reaches column col: tabs, then blanks.
std::string indentation(int col) {
    return std::string(size_t(col / TAB_WIDTH), '\t') + std::string(size_t(col % TAB_WIDTH), ' ');
}

// Moves the line to column col (0 at least). False, with the message
// shown, when the line would grow too long.
bool place(const indent_state_t &st, indent_line_t &ln, int col) {
    ln.new_col = col < 0 ? 0 : col;
    ln.first = false;
    if (indentation(ln.new_col).size() + ln.text.size() - ln.start <= SHIFTED_LINE_MAX) return true;
    ed_printf("Result of shift would be too long, line %d\n", st.line_no);
    return false;
}

// Pops the entries that a token of class s closes; returns the class the
// token takes (a ")" on an if, for, while or do parenthesis closes that
// parenthesis, looked at again after every pop).
int pop_for(indent_state_t &st, int s) {
    for (;;) {
        int t = st.stack.back().cls;
        if (s == C_CLOSE && t == C_COND_OPEN) s = C_COND_CLOSE;
        if (g_prec[s] >= f_prec[t]) return s;
        int popped = t;
        st.stack.pop_back();
        while (f_prec[st.stack.back().cls] >= g_prec[popped]) {
            popped = st.stack.back().cls;
            st.stack.pop_back();
        }
    }
}

// One token of class s: pops what it closes, places the line when it is
// its first token (case and default labels one step left of their block)
// and pushes it with the column of what follows it. False when the
// indentation halts.
bool token(indent_state_t &st, indent_line_t &ln, int s, bool case_label) {
    int sw = st.shiftwidth;
    s = pop_for(st, s);
    int t = st.stack.back().cls;
    int c = st.stack.back().col;
    if ((s == C_OPEN_BRACE && (t == C_COND_CLOSE || t == C_ELSE || t == C_DO)) || s == C_CLOSE_BRACE ||
        (s == C_IF && t == C_ELSE))
        c -= sw;
    else if (s == C_COND_CLOSE || s == C_CLOSE)
        c -= sw / 2;
    if (ln.first && !place(st, ln, case_label && t == C_OPEN_BRACE ? c - sw : c)) return false;
    int col = c;
    if (s == C_SEMICOLON && (t == C_COND_CLOSE || t == C_ELSE)) col = c - sw;
    else if (s == C_OPEN_BRACE || s == C_COND_CLOSE || s == C_ELSE || s == C_DO) col = c + sw;
    else if (s == C_COND_OPEN || s == C_OPEN || s == C_OPEN_PAIR) col = c + sw / 2;
    if (st.stack.size() >= INDENT_STACK_MAX) {
        ed_printf("Nesting too deep in line %d\n", st.line_no);
        return false;
    }
    st.stack.push_back({s, col});
    st.cond_paren_next = s >= C_IF && s <= C_DO;
    return true;
}

// Class of the entry `below` places under the top, or -1.
int class_below(const indent_state_t &st, size_t below) {
    return st.stack.size() > below ? st.stack[st.stack.size() - 1 - below].cls : -1;
}

// Whether "])" at this point closes a "([" pair rather than an index.
bool closes_mapping(const indent_state_t &st) {
    return class_below(st, 0) == C_OPEN_PAIR || class_below(st, 1) == C_OPEN_PAIR ||
           (class_below(st, 1) == C_COND_CLOSE && class_below(st, 2) == C_OPEN_PAIR);
}

// Classifies the token at text[pos]: its class and length.
int classify(const indent_state_t &st, const std::string &text, size_t pos, size_t *len, bool *case_label) {
    char c = text[pos];
    char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
    *len = 1;
    *case_label = false;
    switch (c) {
    case ';':
        return C_SEMICOLON;
    case '{':
        return C_OPEN_BRACE;
    case '}':
        if (next != ')') return C_CLOSE_BRACE;
        *len = 2;
        return C_CLOSE;
    case '(':
        if (next == ':' || next == '[' || next == '{') {
            *len = 2;
            return C_OPEN_PAIR;
        }
        return st.cond_paren_next ? C_COND_OPEN : C_OPEN;
    case '[':
        return C_OPEN;
    case ')':
        return C_CLOSE;
    case ']':
        if (next == ')' && closes_mapping(st)) *len = 2;
        return C_CLOSE;
    case ':':
        if (next != ')') return C_OTHER;
        *len = 2;
        return C_CLOSE;
    default:
        break;
    }
    if (!is_word_start(c)) return C_OTHER;
    size_t end = pos + 1;
    while (end < text.size() && is_word_char(text[end])) end++;
    std::string word = text.substr(pos, end - pos);
    *len = end - pos;
    *case_label = word == "case" || word == "default";
    return word_class(word);
}

// Scans the rest of a quoted text from pos; returns the position after its
// closing quote, or text.size() when a backslash carries it to the next
// line (st.quote stays set). False when the line ends inside it.
bool skip_quote(indent_state_t &st, const std::string &text, size_t *pos) {
    size_t p = *pos;
    while (p < text.size() && text[p] != st.quote) {
        if (text[p] == '\\') {
            if (p + 1 == text.size()) {
                *pos = text.size();
                return true;
            }
            p++;
        }
        p++;
    }
    if (p >= text.size()) {
        ed_printf("Unterminated string in line %d\n", st.line_no);
        return false;
    }
    st.quote = 0;
    *pos = p + 1;
    return true;
}

// Scans line ln from pos; false when the indentation halts.
bool scan(indent_state_t &st, indent_line_t &ln, size_t pos) {
    const std::string &text = ln.text;
    while (pos < text.size()) {
        if (st.in_comment) {
            size_t end = text.find("*/", pos);
            if (end == std::string::npos) return true;
            st.in_comment = false;
            pos = end + 2;
            continue;
        }
        if (st.quote) {
            if (!skip_quote(st, text, &pos)) return false;
            continue;
        }
        char c = text[pos];
        char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
        if (c == ' ' || c == '\t') {
            pos++;
            continue;
        }
        if (c == '/' && (next == '*' || next == '/')) {
            int top_col = st.stack.back().col;
            if (ln.first && !place(st, ln, top_col)) return false;
            if (next == '/') return true;
            st.comment_shift = top_col - ln.old_col;
            st.in_comment = true;
            pos += 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            if (!token(st, ln, C_OTHER, false)) return false;
            st.quote = c;
            pos++;
            continue;
        }
        if (c == '@') {
            size_t word = pos + 1 < text.size() && text[pos + 1] == '@' ? pos + 2 : pos + 1;
            if (word < text.size() && is_word_start(text[word])) {
                size_t end = word;
                while (end < text.size() && is_word_char(text[end])) end++;
                if (!token(st, ln, C_OTHER, false)) return false;
                st.text_block = text.substr(word, end - word);
                return true;
            }
        }
        size_t len;
        bool case_label;
        int s = classify(st, text, pos, &len, &case_label);
        if (!token(st, ln, s, case_label)) return false;
        pos += len;
    }
    return true;
}

// Re-indents one line in place; false when the indentation halts (the line
// is then unchanged).
bool indent_line(indent_state_t &st, std::string &text) {
    st.line_no++;
    indent_line_t ln{text, 0, 0, -1, false};
    size_t pos = 0;
    if (st.quote) {
        // A string continued from the line before: the line stays put.
    } else if (!st.text_block.empty()) {
        size_t n = st.text_block.size();
        if (text.compare(0, n, st.text_block) != 0 || (text.size() > n && is_word_char(text[n]))) return true;
        st.text_block.clear();
        pos = n;
    } else if (st.preprocessor_continues || (!text.empty() && text[0] == '#')) {
        st.preprocessor_continues = !text.empty() && text.back() == '\\';
        return true;
    } else {
        size_t i = 0;
        int col = 0;
        for (; i < text.size() && (text[i] == ' ' || text[i] == '\t'); i++)
            col = text[i] == '\t' ? (col / TAB_WIDTH + 1) * TAB_WIDTH : col + 1;
        if (i == text.size()) {
            text.clear();
            return true;
        }
        ln.start = pos = i;
        ln.old_col = col;
        if (!st.in_comment) ln.first = true;
        else if (!place(st, ln, col + st.comment_shift)) return false;
    }
    if (!scan(st, ln, pos)) return false;
    if (ln.new_col >= 0) text = indentation(ln.new_col) + text.substr(ln.start);
    return true;
}

}  // namespace

int ed_indent_code(ed_buffer_t *eb) {
    ed_write("Indenting entire code...\n");
    eb->changed = true;
    indent_state_t st{};
    st.stack.push_back({C_BOTTOM, 0});
    st.shiftwidth = eb->shiftwidth;
    for (ed_line_t *line = eb->head.next; line != &eb->head; line = line->next) {
        if (!indent_line(st, line->text)) {
            ed_write("Indentation halted.\n");
            return ED_OK;
        }
    }
    ed_write("Indentation complete.\n");
    return ED_OK;
}
