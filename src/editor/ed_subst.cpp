// Substitution (s/pattern/replacement/flags with g for every match of a
// line and p to print the last line changed) and the global commands g and
// v, which run one command for every line that matches (or, for v, does
// not match) a pattern.
#include <string>

#include "editor/ed_output.h"
#include "editor/ed_parse.h"
#include "editor/ed_status.h"
#include "interpreter/regexp.h"

// Results of substitute_line besides the number of replacements.
constexpr int LINE_FAILED = -1;

// Builds the new text of `text` in *out: each match of re (the first only
// without `every`) replaced by the expansion of `replacement`. Returns the
// number of replacements (0: no match, *out untouched), or LINE_FAILED with
// the message shown when an expansion or the line grows too long. An empty
// match right where the previous match ended is passed over.
static int substitute_line(regexp_t *re, const char *text, const std::string &replacement, bool every,
                           std::string *out) {
    if (!regexec(re, text)) return 0;
    char expanded[ED_MAXLINE + 1];
    out->clear();
    const char *pos = text;
    const char *last_end = nullptr;
    int count = 0;
    do {
        const char *start = re->startp[0], *end = re->endp[0];
        if (start == end && start == last_end) {
            if (!*start) break;
            *out += *pos++;
            continue;
        }
        if (!regsub(re, replacement.c_str(), expanded, sizeof expanded)) return LINE_FAILED;
        count++;
        out->append(pos, size_t(start - pos));
        *out += expanded;
        pos = last_end = end;
        if (start == end) {
            if (!*pos) break;
            *out += *pos++;
        }
    } while (every && regexec_from(re, text, pos));
    *out += pos;
    if (out->size() > size_t(ED_MAXLINE)) {
        regerror("line too long\n");
        return LINE_FAILED;
    }
    return count;
}

int ed_substitute(ed_parse_t &p) {
    ed_buffer_t *eb = p.eb;
    char delim = *p.in;
    if (delim == '\n' || ed_is_blank(delim)) return ED_SYNTAX;
    p.in++;
    std::string pattern, replacement;
    if (!ed_read_delimited(p, delim, false, &pattern)) return ED_BAD_PATTERN;
    ed_read_delimited(p, delim, true, &replacement);
    bool every = false, print = false;
    for (; *p.in != '\n'; p.in++) {
        if (*p.in == 'g') every = true;
        else if (*p.in == 'p') print = true;
        else if (!ed_is_blank(*p.in)) return ED_SYNTAX;
    }
    if (!p.nlines) p.line1 = p.line2 = eb->cur_ln;
    if (p.line1 > p.line2 || p.line1 <= 0) return ED_BAD_RANGE;
    regexp_t *re = ed_use_pattern(eb, pattern);
    if (!re) return ED_BAD_PATTERN;
    std::string changed;
    int last_changed = 0;
    ed_line_t *line = ed_getptr(eb, p.line1);
    for (int n = p.line1; n <= p.line2; n++, line = line->next) {
        int done = substitute_line(re, line->text.c_str(), replacement, every, &changed);
        if (done == LINE_FAILED) return ED_BAD_REPLACEMENT;
        if (!done) continue;
        line->text.swap(changed);
        eb->changed = true;
        last_changed = n;
    }
    if (!last_changed) return ED_SUB_FAILED;
    eb->cur_ln = last_changed;
    if (print || ((eb->flags & EDF_PRINT) && !p.in_global))
        return ed_print_lines(eb, last_changed, last_changed, eb->flags & EDF_LIST);
    return ED_OK;
}

// Marks the lines from..to that match re (invert: that do not); every other
// line is unmarked.
static void choose_lines(ed_buffer_t *eb, regexp_t *re, int from, int to, bool invert) {
    int n = 1;
    for (ed_line_t *line = eb->head.next; line != &eb->head; line = line->next, n++)
        line->global = n >= from && n <= to && bool(regexec(re, line->text.c_str())) != invert;
}

int ed_global(ed_parse_t &p, bool invert) {
    ed_buffer_t *eb = p.eb;
    if (p.in_global) return ED_SYNTAX;
    if (!p.nlines) {
        p.line1 = 1;
        p.line2 = eb->last_ln;
    }
    if (p.line1 > p.line2 || p.line1 <= 0) return ED_BAD_RANGE;
    char delim = *p.in;
    if (delim == '\n' || ed_is_blank(delim)) return ED_BAD_PATTERN;
    p.in++;
    std::string pattern;
    ed_read_delimited(p, delim, false, &pattern);
    regexp_t *re = ed_use_pattern(eb, pattern);
    if (!re) return ED_BAD_PATTERN;
    std::string command(p.in);
    if (command == "\n") command = "p\n";
    choose_lines(eb, re, p.line1, p.line2, invert);
    // Lines are taken in order; a command may move chosen lines above the
    // scan, so a pass that ran a command is followed by one from the top.
    int n = 1;
    bool clean_pass = true;
    for (;;) {
        if (n > eb->last_ln) {
            if (clean_pass) break;
            n = 1;
            clean_pass = true;
            continue;
        }
        ed_line_t *line = ed_getptr(eb, n);
        if (!line->global) {
            n++;
            continue;
        }
        line->global = false;
        clean_pass = false;
        eb->cur_ln = n;
        int status = ed_run_command(eb, command, true);
        if (status < 0) return status;
        if (eb->cur_ln < n) n = eb->cur_ln > 0 ? eb->cur_ln : 1;
    }
    return ED_OK;
}
