// replace_string: search and replace over a range of occurrences, in place
// on a private copy when the text cannot grow, and with a skip table for
// patterns of two or more bytes.
#include <climits>
#include <cstring>

#include "bytecode/instrs.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/stralloc.h"

// Arguments beyond text, pattern and replacement: the range.
static constexpr int MAX_REPLACE_ARGS = 5;
static constexpr size_t NOT_FOUND = size_t(-1);

// A pattern with its skip table: for each byte value, the distance from its
// last position in the pattern to the pattern's end (0 for the last byte,
// the pattern length for bytes not in it).
struct pattern_t {
    const char *text;
    size_t len;
    size_t skip[UCHAR_MAX + 1];
};

static void init_pattern(pattern_t *p, const char *text, size_t len) {
    p->text = text;
    p->len = len;
    if (len < 2) return;
    for (size_t &s : p->skip) s = len;
    for (size_t i = 0; i < len; i++) p->skip[static_cast<unsigned char>(text[i])] = len - 1 - i;
}

// Position of the first occurrence of the pattern in s[from..slen), or
// NOT_FOUND.
static size_t find_pattern(const pattern_t *p, const char *s, size_t slen, size_t from) {
    if (from > slen || slen - from < p->len) return NOT_FOUND;
    if (p->len == 1) {
        const void *hit = memchr(s + from, p->text[0], slen - from);
        return hit ? size_t(static_cast<const char *>(hit) - s) : NOT_FOUND;
    }
    size_t last = p->len - 1;
    for (size_t i = from + last; i < slen;) {
        size_t skip = p->skip[static_cast<unsigned char>(s[i])];
        if (skip) {
            i += skip;
            continue;
        }
        if (!memcmp(s + i - last, p->text, p->len)) return i - last;
        i++;
    }
    return NOT_FOUND;
}

// Occurrences first..last of the pattern in the string of *text replaced by
// the rlen bytes at rep, where rlen is not above the pattern length: the
// text is made private at the first replacement and shrinks in place.
static void replace_in_place(svalue_t *text, const pattern_t *p, const char *rep, size_t rlen, int first, int last) {
    size_t slen = svalue_strlen(text);
    char *s = text->u.string;
    size_t read = 0, write = 0;
    bool changed = false;
    for (int count = 1;; count++) {
        size_t hit = find_pattern(p, s, slen, read);
        if (hit == NOT_FOUND) break;
        if (count < first) {
            size_t keep = hit + p->len - read;
            if (changed) memmove(s + write, s + read, keep);
            write += keep;
            read += keep;
            continue;
        }
        if (!changed) {
            unlink_string_svalue(text);
            s = text->u.string;
            changed = true;
        }
        memmove(s + write, s + read, hit - read);
        write += hit - read;
        memcpy(s + write, rep, rlen);
        write += rlen;
        read = hit + p->len;
        if (count == last) break;
    }
    if (!changed) return;
    memmove(s + write, s + read, slen - read);
    write += slen - read;
    text->u.string = extend_string(s, write);
}

// As replace_in_place for a longer replacement: a new string is built, or
// the result is the undefined zero when it would reach the maximum string
// length. The text stays as it is when no occurrence is in the range.
static void replace_growing(svalue_t *text, const pattern_t *p, const char *rep, size_t rlen, int first, int last) {
    const char *s = text->u.const_string;
    size_t slen = svalue_strlen(text);
    size_t len = slen, read = 0;
    int replaced = 0;
    for (int count = 1;; count++) {
        size_t hit = find_pattern(p, s, slen, read);
        if (hit == NOT_FOUND) break;
        read = hit + p->len;
        if (count < first) continue;
        replaced++;
        len += rlen - p->len;
        if (len >= size_t(max_string_length)) {
            free_string_svalue(text);
            *text = const0u;
            return;
        }
        if (count == last) break;
    }
    if (!replaced) return;
    char *result = int_new_string(len);
    size_t write = 0;
    read = 0;
    for (int count = 1; replaced; count++) {
        size_t hit = find_pattern(p, s, slen, read);
        size_t keep = hit - read + (count < first ? p->len : 0);
        memcpy(result + write, s + read, keep);
        write += keep;
        read += keep;
        if (count < first) continue;
        memcpy(result + write, rep, rlen);
        write += rlen;
        read = hit + p->len;
        replaced--;
    }
    memcpy(result + write, s + read, slen - read);
    free_string_svalue(text);
    text->subtype = STRING_MALLOCED;
    text->u.string = result;
}

void f_replace_string() {
    int num_arg = st_num_arg;
    if (num_arg > MAX_REPLACE_ARGS) error("Too many args to replace_string.\n");
    svalue_t *arg = sp - num_arg + 1;
    for (int i = 3; i < num_arg; i++)
        if (arg[i].type != T_INT) bad_argument(&arg[i], T_INT, i + 1, F_REPLACE_STRING);
    int first = 1, last = 0;
    if (num_arg == 4) last = arg[3].u.number;
    if (num_arg == 5) {
        first = arg[3].u.number;
        last = arg[4].u.number;
    }
    if (last == 0) last = max_string_length;
    size_t plen = svalue_strlen(&arg[1]);
    if (last >= first && plen) {
        static pattern_t pattern;
        init_pattern(&pattern, arg[1].u.const_string, plen);
        size_t rlen = svalue_strlen(&arg[2]);
        if (rlen <= plen) replace_in_place(&arg[0], &pattern, arg[2].u.const_string, rlen, first, last);
        else replace_growing(&arg[0], &pattern, arg[2].u.const_string, rlen, first, last);
    }
    pop_n_elems(num_arg - 1);
}
