// The editor's state record and its text: a doubly linked list of lines
// with a header line. Lookups by number start from the nearest of the
// header, the last line and the line found last, so that commands walking
// the text in order cost one step per line.
#include "editor/ed_buffer.h"

#include <cstdlib>
#include <utility>

#include "core/check.h"
#include "interpreter/regexp.h"
#include "values/object.h"
#include "values/stralloc.h"

// The header is linked to itself, so an empty text is a ring of one record: insertions and walks
// need no null tests, and a walk ends when it is back at the header. The cache starts on the
// header with number 0.
ed_buffer_t *new_ed_buffer() {
    ed_buffer_t *eb = new ed_buffer_t{};
    eb->head.prev = eb->head.next = &eb->head;
    eb->cache_ptr = &eb->head;
    eb->flags = EDF_EIGHTBIT;
    eb->shiftwidth = ED_DEFAULT_SHIFTWIDTH;
    return eb;
}

void delete_ed_buffer(ed_buffer_t *eb) {
    ed_clear_lines(eb);
    free_regexp(eb->last_re);
    if (eb->write_fn) free_string(eb->write_fn);
    if (eb->exit_fn) free_string(eb->exit_fn);
    if (eb->write_ob) free_object(eb->write_ob, "ed write function");
    if (eb->exit_ob) free_object(eb->exit_ob, "ed exit function");
    delete eb;
}

ed_line_t *ed_getptr(ed_buffer_t *eb, int n) {
    ORVEX_ASSERT(n >= 0 && n <= eb->last_ln);
    int from_cache = std::abs(n - eb->cache_ln);
    int from_end = eb->last_ln - n;
    ed_line_t *p;
    int at;
    if (n <= from_cache && n <= from_end) {
        p = &eb->head;
        at = 0;
    } else if (from_end <= from_cache) {
        p = eb->head.prev;
        at = eb->last_ln;
    } else {
        p = eb->cache_ptr;
        at = eb->cache_ln;
    }
    for (; at < n; at++) p = p->next;
    for (; at > n; at--) p = p->prev;
    eb->cache_ptr = p;
    eb->cache_ln = n;
    return p;
}

int ed_line_number(const ed_buffer_t *eb, const ed_line_t *line) {
    int n = 1;
    for (const ed_line_t *p = eb->head.next; p != &eb->head; p = p->next, n++)
        if (p == line) return n;
    return 0;
}

ed_line_t *ed_new_line(std::string text) { return new ed_line_t{nullptr, nullptr, false, std::move(text)}; }

// The lookup leaves the cache on line n, in front of the new lines, so its number stays right.
// When n is the last line, p->next is the header, whose prev then becomes the new last line.
void ed_insert_chain(ed_buffer_t *eb, int n, ed_line_t *first, ed_line_t *last, int count) {
    ed_line_t *p = ed_getptr(eb, n);
    first->prev = p;
    last->next = p->next;
    p->next->prev = last;
    p->next = first;
    eb->last_ln += count;
}

void ed_insert_line(ed_buffer_t *eb, int n, std::string text) {
    ed_line_t *line = ed_new_line(std::move(text));
    ed_insert_chain(eb, n, line, line, 1);
    eb->cache_ptr = line;
    eb->cache_ln = n + 1;
}

// Clears the marks that point to line.
static void unmark(ed_buffer_t *eb, const ed_line_t *line) {
    for (ed_line_t *&m : eb->marks)
        if (m == line) m = nullptr;
}

void ed_delete_lines(ed_buffer_t *eb, int from, int to) {
    ORVEX_ASSERT(from >= 1 && from <= to && to <= eb->last_ln);
    // This lookup also moves the cache to a line that survives; otherwise it could still point to
    // a record freed below.
    ed_line_t *before = ed_getptr(eb, from - 1);
    ed_line_t *p = before->next;
    for (int n = from; n <= to; n++) {
        ed_line_t *next = p->next;
        unmark(eb, p);
        delete p;
        p = next;
    }
    before->next = p;
    p->prev = before;
    eb->last_ln -= to - from + 1;
}

void ed_clear_lines(ed_buffer_t *eb) {
    for (ed_line_t *p = eb->head.next; p != &eb->head;) {
        ed_line_t *next = p->next;
        delete p;
        p = next;
    }
    eb->head.prev = eb->head.next = &eb->head;
    eb->cache_ptr = &eb->head;
    eb->cache_ln = eb->last_ln = eb->cur_ln = 0;
    for (ed_line_t *&m : eb->marks) m = nullptr;
}

// The records themselves are relinked, so marks follow their lines. Moving 2..4 after 6 takes out
// three lines, lowers dest to 3 and returns 6.
int ed_move_lines(ed_buffer_t *eb, int from, int to, int dest) {
    ORVEX_ASSERT(dest < from || dest >= to);
    int count = to - from + 1;
    if (dest == from - 1 || dest == to) return to;
    ed_line_t *first = ed_getptr(eb, from);
    ed_line_t *last = ed_getptr(eb, to);
    first->prev->next = last->next;
    last->next->prev = first->prev;
    eb->last_ln -= count;
    // The lookup of `to` left the cache inside the detached chain, so it must go back to the
    // header before ed_insert_chain searches again.
    eb->cache_ptr = &eb->head;
    eb->cache_ln = 0;
    if (dest > to) dest -= count;
    ed_insert_chain(eb, dest, first, last, count);
    eb->cache_ptr = last;
    eb->cache_ln = dest + count;
    return dest + count;
}

int ed_copy_lines(ed_buffer_t *eb, int from, int to, int dest) {
    int count = to - from + 1;
    ed_line_t *p = ed_getptr(eb, from);
    ed_line_t *first = ed_new_line(p->text), *last = first;
    for (int n = from + 1; n <= to; n++) {
        p = p->next;
        ed_line_t *copy = ed_new_line(p->text);
        copy->prev = last;
        last->next = copy;
        last = copy;
    }
    ed_insert_chain(eb, dest, first, last, count);
    return dest + count;
}
