// sort_string: breaks text into lines of a given width in columns, where a
// byte above 160 starts a two-column double-byte character, escape sequences
// (ESC up to the next 'm') take no columns, and no line begins with one of
// the closing punctuation pairs.
#include <string>

#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/stralloc.h"

namespace {

constexpr unsigned char ESC = 27;
constexpr unsigned char ESCAPE_END = 'm';
// Bytes above this start a double-byte character.
constexpr unsigned char DOUBLE_BYTE_LEAD = 160;
constexpr int DOUBLE_BYTE_COLUMNS = 2;

// Pairs that must not begin a line: " )" and the ideographic comma and full
// stop, right double quotation mark, and the full-width exclamation mark,
// right parenthesis, comma, colon, semicolon and question mark.
constexpr unsigned NO_BREAK_PAIRS[] = {0x2029, 0xA1A2, 0xA1A3, 0xA1B1, 0xA3A1,
                                       0xA3A9, 0xA3AC, 0xA3BA, 0xA3BB, 0xA3BF};

bool is_no_break_pair(const unsigned char *s, size_t at, size_t len) {
    if (at + 1 >= len) return false;
    unsigned pair = unsigned(s[at]) << 8 | s[at + 1];
    for (unsigned p : NO_BREAK_PAIRS)
        if (p == pair) return true;
    return false;
}

// Position just after the escape sequence starting at `at`.
size_t escape_end(const unsigned char *s, size_t at, size_t len) {
    size_t i = at + 1;
    while (i < len && s[i] != ESCAPE_END) i++;
    return i < len ? i + 1 : len;
}

}  // namespace

void f_sort_string() {
    int width = sp[-1].u.number;
    if (width <= 1) error("string width too short to sort_string()\n");
    long col = sp->u.number;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(sp[-2].u.const_string);
    size_t len = svalue_strlen(sp - 2);
    std::string out;
    out.reserve(len + len / size_t(width) + 10);
    bool in_escape = false;
    for (size_t i = 0; i < len;) {
        unsigned char c = s[i];
        if (col >= width && c != '\n') {
            size_t place = c == ESC ? escape_end(s, i, len) : i;
            if (!is_no_break_pair(s, place, len)) {
                out += '\n';
                col = 0;
            } else if (place != i) {
                out.append(reinterpret_cast<const char *>(s + i), place + 2 - i);
                col += DOUBLE_BYTE_COLUMNS;
                i = place + 2;
                continue;
            }
        }
        if (c == ESC) {
            in_escape = true;
            out += char(c);
            i++;
            continue;
        }
        if (in_escape) {
            if (c == ESCAPE_END) in_escape = false;
            out += char(c);
            i++;
            continue;
        }
        if (c > DOUBLE_BYTE_LEAD && i + 1 < len) {
            out.append(reinterpret_cast<const char *>(s + i), 2);
            col += DOUBLE_BYTE_COLUMNS;
            i += 2;
            continue;
        }
        out += char(c);
        col = c == '\n' ? 0 : col + 1;
        i++;
    }
    if (col) out += '\n';
    size_t keep = out.size() < size_t(max_string_length) ? out.size() : size_t(max_string_length);
    char *result = int_string_copy_n(out.data(), keep);
    pop_3_elems();
    push_malloced_string(result);
}
