// parse_command: the instruction that matches a command against a pattern
// of word classes, the record stack that keeps each call's state, the
// pattern walk with its alternatives, and the matchers that need no object
// (fixed and optional words, numbers, prepositions).
#include "efuns/parse.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "bytecode/opcodes.h"
#include "efuns/parse_internal.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/inventory.h"
#include "objects/master.h"
#include "values/stralloc.h"

parse_globals_t *globals = nullptr;

namespace {

// Word comparisons bought by one unit of the evaluation budget.
constexpr int STEPS_PER_EVAL_UNIT = 8;
int steps_left = STEPS_PER_EVAL_UNIT;

constexpr svalue_t NO_VALUE{T_INVALID, 0, {0}};

constexpr const char *NUM1[] = {"",        "one",     "two",       "three",    "four",
                                "five",    "six",     "seven",     "eight",    "nine",
                                "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr const char *NUM10[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
constexpr const char *ORD1[] = {"",          "first",      "second",      "third",       "fourth",
                                "fifth",     "sixth",      "seventh",     "eighth",      "nineth",
                                "tenth",     "eleventh",   "twelfth",     "thirteenth",  "fourteenth",
                                "fifteenth", "sixteenth",  "seventeenth", "eighteenth",  "nineteenth"};
constexpr const char *ORD10[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
constexpr const char *SORD10[] = {"",         "",          "twentieth",  "thirtieth",  "fortieth",
                                  "fiftieth", "sixtieth",  "seventieth", "eightieth", "ninetieth"};

// Makes record, emptied, the innermost of `globals`.
void push_parse_globals(parse_globals_t *record) {
    *record = parse_globals_t{};
    record->next = globals;
    globals = record;
}

// Unlinks the innermost record and releases every reference it holds.
void pop_parse_globals() {
    parse_globals_t *g = globals;
    globals = g->next;
    for (array_t *a : {g->id_lists, g->plural_lists, g->adjective_lists, g->default_ids, g->default_plurals,
                       g->default_adjectives, g->prepositions, g->words, g->patterns, g->inventory})
        if (a) free_array(a);
}

// One call's record, on `globals` while this scope lives. The pop also
// runs when an error raised by an apply unwinds through the call, so the
// next call starts with nothing of this one left.
struct parse_record_scope_t {
    parse_globals_t record;

    parse_record_scope_t() { push_parse_globals(&record); }
    ~parse_record_scope_t() {
        ORVEX_ASSERT(globals == &record);
        pop_parse_globals();
    }
    parse_record_scope_t(const parse_record_scope_t &) = delete;
    parse_record_scope_t &operator=(const parse_record_scope_t &) = delete;
};

// The master's list apply `name`: its array with a reference, or null.
array_t *master_list(const char *name) {
    svalue_t *ret = apply_master_ob(name, 0);
    if (!ret || ret == APPLY_NO_MASTER || ret->type != T_ARRAY) return nullptr;
    ret->u.arr->ref++;
    return ret->u.arr;
}

void load_master_lists(parse_globals_t *g) {
    g->default_ids = master_list("parse_command_id_list");
    g->default_plurals = master_list("parse_command_plural_id_list");
    g->default_adjectives = master_list("parse_command_adjectiv_id_list");
    g->prepositions = master_list("parse_command_prepos_list");
    svalue_t *all = apply_master_ob("parse_command_all_word", 0);
    if (all && all != APPLY_NO_MASTER && all->type == T_STRING) {
        g->has_all_word = true;
        g->all_word.assign(all->u.const_string, svalue_strlen(all));
    }
}

// Result k of the n result slots, which run downward from `top`. A result
// beyond the slots is released at once.
struct result_slots_t {
    svalue_t *top;
    int n;

    // Moves *v (owned) into slot k, releasing what the slot held.
    void store_value(int k, svalue_t *v) const {
        if (k >= n) {
            free_svalue(v, "parse_command result");
            return;
        }
        svalue_t *slot = top - k;
        free_svalue(slot, "parse_command result");
        *slot = *v;
    }

    // Words from..to joined by single blanks into slot k; the constant
    // empty string when to is before from.
    void store_words_slice(int k, int from, int to) const {
        if (k >= n) return;
        svalue_t v{T_STRING, STRING_CONSTANT, {0}};
        v.u.const_string = "";
        if (to >= from) {
            std::string text;
            for (int i = from; i <= to; i++) {
                if (i > from) text += ' ';
                text += parse_word(i);
            }
            size_t len = text.size() < size_t(max_string_length) ? text.size() : size_t(max_string_length);
            v.subtype = STRING_MALLOCED;
            v.u.string = int_string_copy_n(text.data(), len);
        }
        store_value(k, &v);
    }
};

const char *pattern_element(int p) { return globals->patterns->item[p].u.const_string; }
int pattern_count() { return globals->patterns->size; }
bool is_separator(int p) { return strcmp(pattern_element(p), "/") == 0; }

// The element after the run of "/" that starts at p, or the pattern's end.
int after_separators(int p) {
    while (p < pattern_count() && is_separator(p)) p++;
    return p;
}

// A quoted or bracketed element: the text between its first and its last
// character equals the word.
bool element_word_equals(const char *el, const char *word) {
    size_t len = strlen(el);
    size_t inner = len >= 2 ? len - 2 : 0;
    return strlen(word) == inner && memcmp(el + 1, word, inner) == 0;
}

// True when word is `first` directly followed by `second`.
bool is_joined(const char *word, const char *first, const char *second) {
    size_t n = strlen(first);
    return strncmp(word, first, n) == 0 && strcmp(word + n, second) == 0;
}

// A number written as cardinal words: one..nineteen, the tens, and a tens
// word joined to one..nine (fortytwo). 0 when it is none.
int cardinal_value(const char *word) {
    for (int t = 0; t < 10; t++)
        for (int u = 0; u < 10; u++) {
            if (t == 0 && u == 0) continue;
            const char *first = t < 2 ? "" : NUM10[t];
            const char *second = t < 2 ? NUM1[10 * t + u] : NUM1[u];
            if (is_joined(word, first, second)) return 10 * t + u;
        }
    return 0;
}

// An ordinal word (first, twelfth, twentieth, twentyfirst, nineth): its
// position, or 0 when it is none.
int ordinal_value(const char *word) {
    for (int t = 0; t < 10; t++)
        for (int u = 0; u < 10; u++) {
            if (t == 0 && u == 0) continue;
            const char *first = t < 2 ? "" : u ? ORD10[t] : SORD10[t];
            const char *second = t < 2 ? ORD1[10 * t + u] : ORD1[u];
            if (is_joined(word, first, second)) return 10 * t + u;
        }
    return 0;
}

// %p: the first entry of the master's preposition list that the words at
// *cw spell; its value is a new copy of the entry.
bool prepos_parse(int *cw, svalue_t *ret) {
    array_t *list = globals->prepositions;
    if (!list) return false;
    for (int i = 0; i < list->size; i++) {
        const svalue_t *e = &list->item[i];
        if (e->type != T_STRING) continue;
        std::string_view entry(e->u.const_string, svalue_strlen(e));
        if (!split_words_equal(entry, *cw)) continue;
        *cw += entry_word_count(entry);
        *ret = svalue_t{T_STRING, STRING_MALLOCED, {0}};
        ret->u.string = int_string_copy_n(entry.data(), entry.size());
        return true;
    }
    return false;
}

// One element at word *cw (a word is there), by its first character.
bool one_parse(const char *el, int *cw, svalue_t *ret) {
    switch (el[0]) {
    case '\'':
        if (!element_word_equals(el, parse_word(*cw))) return false;
        (*cw)++;
        return true;
    case '[':
        if (element_word_equals(el, parse_word(*cw))) (*cw)++;
        return true;
    case '%':
        break;
    default:
        return true;
    }
    switch (el[1] >= 'A' && el[1] <= 'Z' ? el[1] - 'A' + 'a' : el[1]) {
    case 'd': {
        int32_t n;
        if (!number_parse(cw, &n)) return false;
        *ret = make_int_svalue(n);
        return true;
    }
    case 'i': return item_parse(cw, ret);
    case 'l': return living_parse(cw, ret);
    case 'o': return single_parse(cw, ret);
    case 'p': return prepos_parse(cw, ret);
    case 'w':
        *ret = svalue_t{T_STRING, STRING_SHARED, {0}};
        ret->u.string = make_shared_string(parse_word(*cw));
        (*cw)++;
        return true;
    default: return true;
    }
}

// The element at *p with its alternatives ("/" between them, a run of "/"
// counting as one), tried from word *cw in turn. On success *p is left on
// the last element of the group.
bool sub_parse(int *p, int *cw, svalue_t *ret) {
    if (*cw >= parse_word_count()) return false;
    int q = *p;
    while (!one_parse(pattern_element(q), cw, ret)) {
        if (q + 1 >= pattern_count() || !is_separator(q + 1)) return false;
        q = after_separators(q + 1);
        if (q >= pattern_count()) return false;
    }
    while (q + 1 < pattern_count() && is_separator(q + 1)) {
        int next = after_separators(q + 1);
        if (next >= pattern_count()) {
            q = pattern_count() - 1;
            break;
        }
        q = next;
    }
    *p = q;
    return true;
}

// The walk over the pattern elements; true when every element matched and
// no word is left.
bool parse_walk(const result_slots_t &slots) {
    int words = parse_word_count(), c = 0, k = 0;
    for (int p = 0; p < pattern_count(); p++) {
        const char *el = pattern_element(p);
        if (strcmp(el, "%s") == 0) {
            if (p == pattern_count() - 1) {
                slots.store_words_slice(k++, c, words - 1);
                c = words;
                continue;
            }
            // The run ends where the elements after it first match.
            bool found = false;
            for (int t = c; t < words && !found; t++) {
                int q = p + 1, cw = t;
                svalue_t v = NO_VALUE;
                if (!sub_parse(&q, &cw, &v)) continue;
                slots.store_words_slice(k++, c, t - 1);
                if (v.type != T_INVALID) slots.store_value(k++, &v);
                c = cw;
                p = q;
                found = true;
            }
            if (!found) return false;
        } else if (!is_separator(p)) {
            svalue_t v = NO_VALUE;
            if (!sub_parse(&p, &c, &v)) return false;
            if (v.type != T_INVALID) slots.store_value(k++, &v);
        }
    }
    return c >= words;
}

}  // namespace

void parse_steps(int n) {
    steps_left -= n;
    if (steps_left > 0) return;
    int units = 1 + -steps_left / STEPS_PER_EVAL_UNIT;
    steps_left += units * STEPS_PER_EVAL_UNIT;
    charge_eval_units(units);
}

int entry_word_count(std::string_view entry) {
    int n = 1;
    for (char ch : entry) n += ch == ' ';
    return n;
}

bool split_words_equal(std::string_view entry, int first) {
    int words = parse_word_count();
    int i = first;
    for (;;) {
        if (i >= words) return false;
        size_t blank = entry.find(' ');
        std::string_view piece = entry.substr(0, blank);
        parse_steps(1);
        if (piece != parse_word(i)) return false;
        if (blank == std::string_view::npos) return true;
        entry.remove_prefix(blank + 1);
        i++;
    }
}

bool number_parse(int *cw, int32_t *value) {
    const char *word = parse_word(*cw);
    if (!*word) return false;
    char *end;
    long n = strtol(word, &end, 10);
    int32_t result;
    if (end != word) {
        if (n < 0) return false;
        result = n > INT_MAX ? INT_MAX : int32_t(n);
    } else if (globals->has_all_word && globals->all_word == word) {
        result = 0;
    } else if (int cardinal = cardinal_value(word)) {
        result = cardinal;
    } else if (int ordinal = ordinal_value(word)) {
        result = -ordinal;
    } else {
        return false;
    }
    *value = result;
    (*cw)++;
    return true;
}

int parse(const svalue_t *command, svalue_t *source, const svalue_t *pattern, svalue_t *top, int n) {
    size_t command_len = svalue_strlen(command), pattern_len = svalue_strlen(pattern);
    if (!command_len || !pattern_len) return 0;
    parse_record_scope_t scope;
    parse_globals_t *g = &scope.record;
    g->words = explode_string(command->u.const_string, command_len, " ", 1);
    g->patterns = explode_string(pattern->u.const_string, pattern_len, " ", 1);
    if (source->type == T_ARRAY) {
        g->obarr = source->u.arr;
    } else {
        g->inventory = deep_inventory(source->u.ob, true);
        g->obarr = g->inventory;
    }
    check_for_destr(g->obarr);
    g->id_lists = allocate_array(g->obarr->size);
    g->plural_lists = allocate_array(g->obarr->size);
    g->adjective_lists = allocate_array(g->obarr->size);
    load_master_lists(g);
    return parse_walk(result_slots_t{top, n}) ? 1 : 0;
}

void f_parse_command(int n) {
    svalue_t *base = sp - 2;
    if (base[0].type != T_STRING) bad_argument(&base[0], T_STRING, 1, F_PARSE_COMMAND);
    if (!(base[1].type & (T_OBJECT | T_ARRAY))) bad_argument(&base[1], T_OBJECT | T_ARRAY, 2, F_PARSE_COMMAND);
    if (base[2].type != T_STRING) bad_argument(&base[2], T_STRING, 3, F_PARSE_COMMAND);
    check_stack_room(n + 1);
    // The result, the n slots, then the three arguments above them, so that
    // an error while matching releases everything.
    base[n + 3] = base[2];
    base[n + 2] = base[1];
    base[n + 1] = base[0];
    base[0] = make_int_svalue(0);
    for (int i = 1; i <= n; i++) base[i] = NO_VALUE;
    sp = base + n + 3;
    int matched = parse(&base[n + 1], &base[n + 2], &base[n + 3], base + n, n);
    pop_3_elems();
    base[0].u.number = matched;
}
