// parse_command's object matchers: the word lists each object gives (asked
// at most once per call and kept in the call's record), matching the words
// against ids, plurals and adjectives, and the %i, %l and %o elements.
#include <algorithm>
#include <vector>

#include "efuns/parse_internal.h"
#include "interpreter/apply.h"
#include "interpreter/origin.h"
#include "objects/living.h"
#include "values/object.h"

namespace {

// One reference to an object while LPC code runs that could free it.
struct object_hold_t {
    object_t *ob;

    explicit object_hold_t(object_t *o) : ob(o) { add_ref(ob, "parse_command"); }
    ~object_hold_t() { free_object(ob, "parse_command"); }
    object_hold_t(const object_hold_t &) = delete;
    object_hold_t &operator=(const object_hold_t &) = delete;
};

// The objects an element has taken so far, each with a reference.
struct taken_objects_t {
    std::vector<object_t *> obs;

    taken_objects_t() = default;
    ~taken_objects_t() {
        for (object_t *ob : obs) free_object(ob, "parse_command");
    }
    taken_objects_t(const taken_objects_t &) = delete;
    taken_objects_t &operator=(const taken_objects_t &) = delete;

    void add(object_t *ob) {
        add_ref(ob, "parse_command");
        obs.push_back(ob);
    }
};

// The live object at position pos of the object list, or null.
object_t *list_object(int pos) {
    const svalue_t *v = &globals->obarr->item[pos];
    if (v->type != T_OBJECT || (v->u.ob->flags & O_DESTRUCTED)) return nullptr;
    return v->u.ob;
}

// After an apply: true when position pos still holds ob and ob is live.
bool still_listed(int pos, const object_t *ob) { return list_object(pos) == ob; }

array_t *cell_array(const svalue_t *cell) { return cell->type == T_ARRAY ? cell->u.arr : nullptr; }

bool cell_unasked(const svalue_t *cell) { return cell->type == T_INT && cell->u.number == 0; }

// Asks ob for word list `name`: the array goes into *cell, anything else
// leaves the mark 1. Returns whether an array came.
bool ask_word_list(const char *name, object_t *ob, svalue_t *cell) {
    svalue_t *ret = apply(name, ob, 0, ORIGIN_DRIVER);
    if (ret && ret->type == T_ARRAY) {
        assign_svalue(cell, ret);
        return true;
    }
    *cell = make_int_svalue(1);
    return false;
}

// The plural list derived from an id list: the plural of each string
// entry, 0 for the other entries. A new array (count 1).
array_t *derive_plurals(const array_t *ids) {
    array_t *plurals = allocate_array(ids->size);
    for (int i = 0; i < ids->size; i++) {
        if (ids->item[i].type != T_STRING) continue;
        plurals->item[i] = svalue_t{T_STRING, STRING_MALLOCED, {0}};
        plurals->item[i].u.string = parse_to_plural(ids->item[i].u.const_string);
    }
    return plurals;
}

// Fills the three word-list cells of position pos from ob, each list only
// when its cell is still unasked and ob still live (each apply may
// destruct it).
void load_lpc_info(int pos, object_t *ob) {
    parse_globals_t *g = globals;
    if (!ob || (ob->flags & O_DESTRUCTED)) return;
    object_hold_t hold(ob);
    auto live = [ob] { return !(ob->flags & O_DESTRUCTED); };
    bool plurals_missing = false;
    if (cell_unasked(&g->plural_lists->item[pos]) && live())
        plurals_missing = !ask_word_list("parse_command_plural_id_list", ob, &g->plural_lists->item[pos]);
    if (cell_unasked(&g->id_lists->item[pos]) && live() &&
        ask_word_list("parse_command_id_list", ob, &g->id_lists->item[pos]) && plurals_missing) {
        svalue_t *cell = &g->plural_lists->item[pos];
        free_svalue(cell, "parse_command");
        *cell = svalue_t{T_ARRAY, 0, {0}};
        cell->u.arr = derive_plurals(g->id_lists->item[pos].u.arr);
    }
    if (cell_unasked(&g->adjective_lists->item[pos]) && live())
        ask_word_list("parse_command_adjectiv_id_list", ob, &g->adjective_lists->item[pos]);
}

// Index of the first string element of list equal to text; -1 when there
// is none or no list.
int member_string(std::string_view text, const array_t *list) {
    if (!list) return -1;
    for (int i = 0; i < list->size; i++) {
        const svalue_t *e = &list->item[i];
        if (e->type != T_STRING) continue;
        parse_steps(1);
        if (text == std::string_view(e->u.const_string, svalue_strlen(e))) return i;
    }
    return -1;
}

// Most words in one string entry of list (0 for none).
int longest_entry(const array_t *list) {
    int longest = 0;
    for (int i = 0; list && i < list->size; i++)
        if (list->item[i].type == T_STRING)
            longest = std::max(longest, entry_word_count(list->item[i].u.const_string));
    return longest;
}

// Where id first occurs in the words from *cw on: the index of its first
// word, with *cw left on its last word; -1 when it does not occur.
int find_string(std::string_view id, int *cw) {
    int words = parse_word_count();
    char initial = id.empty() ? '\0' : id[0];
    bool several = id.find(' ') != std::string_view::npos;
    int count = several ? entry_word_count(id) : 1;
    for (int i = *cw; i < words; i++) {
        parse_steps(1);
        const char *word = parse_word(i);
        if (word[0] != initial) continue;
        if (id == word) {
            *cw = i;
            return i;
        }
        if (several && i < words - 1 && words - i >= count && split_words_equal(id, i)) {
            *cw = i + count - 1;
            return i;
        }
    }
    return -1;
}

// True when the words first..last are adjectives of position pos (its own
// or the master's): each word alone, or covered from the left by the
// longest runs of words that are entries (dark red).
bool check_adjectiv(int pos, int first, int last) {
    const array_t *own = cell_array(&globals->adjective_lists->item[pos]);
    const array_t *shared = globals->default_adjectives;
    auto is_adjective = [&](std::string_view text) {
        return member_string(text, own) >= 0 || member_string(text, shared) >= 0;
    };
    bool each = true;
    for (int i = first; i <= last && each; i++) each = is_adjective(parse_word(i));
    if (each) return true;
    if (first == last) return false;
    int longest = std::max(longest_entry(own), longest_entry(shared));
    int words = parse_word_count();
    for (int start = first; start <= last;) {
        int taken = 0;
        for (int len = std::min(longest, words - start); len >= 1 && !taken; len--) {
            std::string run = parse_word(start);
            for (int i = start + 1; i < start + len; i++) run.append(" ").append(parse_word(i));
            if (is_adjective(run)) taken = len;
        }
        if (!taken) return false;
        start += taken;
    }
    return true;
}

// Matches the words at *cw against the lists of position pos: the master's
// ids, the object's ids, the master's plurals, the object's plurals (only
// the plural lists once *plural is set). A match through a plural list
// sets *plural; *cw is left on the last word of the id.
bool match_object(int pos, int *cw, bool *plural) {
    parse_globals_t *g = globals;
    const array_t *lists[] = {g->default_ids, cell_array(&g->id_lists->item[pos]), g->default_plurals,
                              cell_array(&g->plural_lists->item[pos])};
    constexpr int FIRST_PLURAL_LIST = 2;
    for (int li = *plural ? FIRST_PLURAL_LIST : 0; li < 4; li++) {
        const array_t *list = lists[li];
        for (int i = 0; list && i < list->size; i++) {
            const svalue_t *e = &list->item[i];
            if (e->type != T_STRING) continue;
            int last = *cw;
            int place = find_string(std::string_view(e->u.const_string, svalue_strlen(e)), &last);
            if (place < 0 || (place != *cw && !check_adjectiv(pos, *cw, place - 1))) continue;
            if (li >= FIRST_PLURAL_LIST) *plural = true;
            *cw = last;
            return true;
        }
    }
    return false;
}

bool is_candidate(const object_t *ob, bool livings_only) {
    return ob && (!livings_only || (ob->flags & O_ENABLE_COMMANDS));
}

// %i over the objects of the list (only the living ones with
// livings_only). The value is ({ count, objects... }), where count is the
// number given, or without one 1 for a singular match and 0 for a plural.
bool items_parse(bool livings_only, int *cw, svalue_t *ret) {
    int words = parse_word_count();
    int after = *cw;
    int32_t count = 0;
    bool counted = number_parse(&after, &count);
    bool plural = counted && (count == 0 || count > 1);
    bool take_every = counted && count == 0 && after >= words;
    taken_objects_t taken;
    int furthest = after - 1;
    for (int pos = 0; pos < globals->obarr->size; pos++) {
        object_t *ob = list_object(pos);
        if (!is_candidate(ob, livings_only)) continue;
        if (take_every) {
            taken.add(ob);
            continue;
        }
        object_hold_t hold(ob);
        load_lpc_info(pos, ob);
        if (!still_listed(pos, ob) || !is_candidate(ob, livings_only)) continue;
        int last = after;
        if (!match_object(pos, &last, &plural)) continue;
        taken.add(ob);
        furthest = std::max(furthest, last);
    }
    // Objects destructed by a later object's apply are left out.
    std::erase_if(taken.obs, [](object_t *ob) {
        if (!(ob->flags & O_DESTRUCTED)) return false;
        free_object(ob, "parse_command");
        return true;
    });
    if (taken.obs.empty()) return false;
    array_t *a = allocate_array(int(taken.obs.size()) + 1);
    a->item[0] = make_int_svalue(counted ? count : plural ? 0 : 1);
    for (size_t i = 0; i < taken.obs.size(); i++) {
        a->item[i + 1] = svalue_t{T_OBJECT, 0, {0}};
        a->item[i + 1].u.ob = taken.obs[i];
    }
    taken.obs.clear();
    *ret = svalue_t{T_ARRAY, 0, {0}};
    ret->u.arr = a;
    *cw = after < words ? furthest + 1 : after;
    return true;
}

void set_object_value(svalue_t *ret, object_t *ob) {
    add_ref(ob, "parse_command");
    *ret = svalue_t{T_OBJECT, 0, {0}};
    ret->u.ob = ob;
}

}  // namespace

bool item_parse(int *cw, svalue_t *ret) { return items_parse(false, cw, ret); }

bool living_parse(int *cw, svalue_t *ret) {
    if (items_parse(true, cw, ret)) return true;
    const char *word = parse_word(*cw);
    object_t *ob = find_living_object(word, 1);
    if (!ob) ob = find_living_object(word, 0);
    if (!ob) return false;
    set_object_value(ret, ob);
    (*cw)++;
    return true;
}

bool single_parse(int *cw, svalue_t *ret) {
    for (int pos = 0; pos < globals->obarr->size; pos++) {
        object_t *ob = list_object(pos);
        if (!ob) continue;
        object_hold_t hold(ob);
        load_lpc_info(pos, ob);
        if (!still_listed(pos, ob)) continue;
        int last = *cw;
        bool plural = false;
        if (!match_object(pos, &last, &plural)) continue;
        set_object_value(ret, ob);
        *cw = last + 1;
        return true;
    }
    return false;
}
