// Line addresses: numbers, ".", "$", marks, searches forwards (/re/) and
// backwards (?re?) that wrap around the buffer, "+" and "-" offsets, and
// pairs separated by "," or ";"; and the patterns searches and
// substitutions share.
#include <cctype>

#include "editor/ed_parse.h"
#include "editor/ed_status.h"
#include "interpreter/regexp.h"

// Numbers are read up to this value; anything larger is out of range anyway.
constexpr long ADDRESS_CAP = 1L << 30;

int ed_expect_end(ed_parse_t &p) {
    ed_skip_blanks(p);
    return *p.in == '\n' ? ED_OK : ED_SYNTAX;
}

static long read_number(ed_parse_t &p) {
    long n = 0;
    while (isdigit(static_cast<unsigned char>(*p.in))) {
        if (n < ADDRESS_CAP) n = n * 10 + (*p.in - '0');
        p.in++;
    }
    return n;
}

bool ed_read_delimited(ed_parse_t &p, char delim, bool unescape, std::string *text) {
    text->clear();
    for (; *p.in != '\n'; p.in++) {
        if (*p.in == delim) {
            p.in++;
            return true;
        }
        if (*p.in == '\\' && p.in[1] != '\n') {
            if (!unescape || p.in[1] != delim) *text += '\\';
            p.in++;
        }
        *text += *p.in;
    }
    return false;
}

regexp_t *ed_use_pattern(ed_buffer_t *eb, const std::string &pattern) {
    if (pattern.empty()) return eb->last_re;
    regexp_t *re = regcomp(pattern.c_str(), (eb->flags & EDF_EXCOMPAT) ? 1 : 0);
    if (!re) return nullptr;
    free_regexp(eb->last_re);
    eb->last_re = re;
    return re;
}

// Searches for re from the line after (forwards) or before (backwards) the
// current one around the buffer, ending with the current line. Returns the
// line number, or 0.
static int search(ed_buffer_t *eb, regexp_t *re, bool forwards) {
    int n = eb->cur_ln;
    for (int tried = 0; tried < eb->last_ln; tried++) {
        if (forwards) n = n >= eb->last_ln ? 1 : n + 1;
        else n = n <= 1 ? eb->last_ln : n - 1;
        if (regexec(re, ed_getptr(eb, n)->text.c_str())) return n;
    }
    return 0;
}

// The first part of an address: ED_OK with *line set, ED_NONE, or a status.
static int address_base(ed_parse_t &p, int *line) {
    ed_buffer_t *eb = p.eb;
    char c = *p.in;
    if (isdigit(static_cast<unsigned char>(c))) {
        long n = read_number(p);
        if (n > eb->last_ln) return ED_BAD_LINE;
        *line = int(n);
        return ED_OK;
    }
    switch (c) {
    case '.':
        p.in++;
        *line = eb->cur_ln;
        return ED_OK;
    case '$':
        p.in++;
        *line = eb->last_ln;
        return ED_OK;
    case '\'': {
        char mark = p.in[1];
        if (mark < 'a' || mark > 'z') return ED_BAD_MARK;
        p.in += 2;
        const ed_line_t *marked = eb->marks[mark - 'a'];
        int n = marked ? ed_line_number(eb, marked) : 0;
        if (!n) return ED_BAD_LINE;
        *line = n;
        return ED_OK;
    }
    case '/':
    case '?': {
        p.in++;
        std::string pattern;
        ed_read_delimited(p, c, false, &pattern);
        regexp_t *re = ed_use_pattern(eb, pattern);
        if (!re) return ED_BAD_PATTERN;
        int n = search(eb, re, c == '/');
        if (!n) return ED_SEARCH_FAILED;
        *line = n;
        return ED_OK;
    }
    case '+':
    case '-':
        *line = eb->cur_ln;
        return ED_OK;
    default:
        return ED_NONE;
    }
}

int ed_get_one(ed_parse_t &p, int *line) {
    ed_skip_blanks(p);
    int base;
    int status = address_base(p, &base);
    if (status != ED_OK) return status;
    long n = base;
    for (;;) {
        ed_skip_blanks(p);
        if (*p.in != '+' && *p.in != '-') break;
        int sign = *p.in++ == '+' ? 1 : -1;
        long step = isdigit(static_cast<unsigned char>(*p.in)) ? read_number(p) : 1;
        n += sign * step;
        if (n < 0 || n > p.eb->last_ln) return ED_BAD_LINE;
    }
    *line = int(n);
    return ED_OK;
}

int ed_get_list(ed_parse_t &p) {
    ed_buffer_t *eb = p.eb;
    p.nlines = 0;
    int n;
    int status = ed_get_one(p, &n);
    if (status < 0) return status;
    if (status == ED_OK) {
        p.line2 = n;
        p.nlines = 1;
    }
    for (;;) {
        ed_skip_blanks(p);
        char sep = *p.in;
        if (sep != ',' && sep != ';') break;
        p.in++;
        // An empty first address is the first line before "," and the
        // current line before ";"; an empty second one is the last line.
        if (!p.nlines) p.line2 = sep == ',' ? 1 : eb->cur_ln;
        if (sep == ';') eb->cur_ln = p.line2;
        p.line1 = p.line2;
        status = ed_get_one(p, &n);
        if (status < 0) return status;
        p.line2 = status == ED_OK ? n : eb->last_ln;
        p.nlines = 2;
    }
    if (!p.nlines) p.line2 = eb->cur_ln;
    if (p.nlines < 2) p.line1 = p.line2;
    return ED_OK;
}
