// Arrays: allocation within the limits, ranges and the + - & operators
// (reusing a block whose only reference the caller holds), explode,
// implode, member_array and the built-in sort_array with its quickSort.
#include "values/array.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/xalloc.h"
#include "values/object.h"
#include "values/owned.h"
#include "values/stralloc.h"

// Empty results share this one static block: allocate_empty_array(0) hands it out without changing
// its count, and dealloc_array turns back for it, because static storage must not reach free().
array_t the_null_array = {1, 0};
int max_array_size;

// The n elements come back uninitialised, so the caller has to fill them before anything reads or
// releases the array. The limit is tested before the cast, since the size field holds 16 bits.
array_t *allocate_empty_array(int n) {
    if (n < 0 || n > array_size_max()) error("Illegal array size.\n");
    if (n == 0) return &the_null_array;
    array_t *a = static_cast<array_t *>(xalloc(array_bytes(n)));
    a->ref = 1;
    a->size = static_cast<uint16_t>(n);
    return a;
}

array_t *allocate_array(int n) {
    array_t *a = allocate_empty_array(n);
    for (int i = 0; i < n; i++) a->item[i] = const0;
    return a;
}

// Releases the elements and the block without looking at ref: the caller has established that no
// reference is left.
void dealloc_array(array_t *a) {
    if (a == &the_null_array) return;
    for (int i = a->size; i-- > 0;) free_svalue(&a->item[i], "dealloc_array");
    free(a);
}

// Leaves a's count as it is; a caller that gives up its reference to a lowers the count itself, as
// own_operand does.
array_t *copy_array(array_t *a) {
    array_t *c = allocate_empty_array(a->size);
    copy_some_svalues(c->item, a->item, a->size);
    return c;
}

// Shrinks a block that the caller owns alone to n elements (n > 0).
static array_t *resize_array(array_t *a, int n) {
    // add_array also grows a block this way and then fills the new tail itself. When shrinking,
    // the elements past n must have been released or moved already. The block may move, so the old
    // pointer is dead afterwards.
    a = static_cast<array_t *>(xrealloc(a, array_bytes(n)));
    a->size = static_cast<uint16_t>(n);
    return a;
}

// Elements from..to inclusive, consuming the caller's reference to a. Bounds are clamped: with 5
// elements, -2..9 becomes 0..4, while 3..1 gives the empty array. An empty a gets to = -1 and
// takes the same way out.
array_t *slice_array(array_t *a, int from, int to) {
    if (to > a->size - 1) to = a->size - 1;
    if (from < 0) from = 0;
    if (to < from) {
        free_array(a);
        return &the_null_array;
    }
    int n = to - from + 1;
    // Other holders still see a, so the range is copied and a loses one reference; the count was
    // above 1 and cannot reach 0 here.
    if (a->ref > 1) {
        array_t *r = allocate_empty_array(n);
        copy_some_svalues(r->item, a->item + from, n);
        a->ref--;
        return r;
    }
    // The sole owner reuses the block. For range 2..3 of 6 elements this releases 5 and 4, then 1
    // and 0, slides 2 and 3 down to 0 and 1, and shrinks the block to 2.
    for (int i = a->size - 1; i > to; i--) free_svalue(&a->item[i], "slice_array");
    for (int i = from - 1; i >= 0; i--) free_svalue(&a->item[i], "slice_array");
    // Source and target may overlap, hence memmove. The survivors bring their references along, so
    // no count changes.
    memmove(static_cast<void *>(a->item), a->item + from, sizeof(svalue_t) * n);
    return resize_array(a, n);
}

// The result of an operation that yields operand a itself: a when the
// caller held its only reference, else a copy (and a loses one reference).
static array_t *own_operand(array_t *a) {
    if (a->ref == 1) return a;
    // The count was above 1, so a outlives the copy made from it.
    a->ref--;
    return copy_array(a);
}

// Consumes one reference to a and one to b. Which of the two blocks is reused or copied depends on
// whether the caller held its last reference.
array_t *add_array(array_t *a, array_t *b) {
    if (a->size == 0) {
        free_array(a);
        return own_operand(b);
    }
    if (b->size == 0) {
        free_array(b);
        return own_operand(a);
    }
    int asize = a->size, bsize = b->size;
    // Tested while both operands are still untouched. Two 16-bit sizes cannot overflow the int
    // sum.
    if (asize + bsize > array_size_max()) error("result of array addition is greater than maximum array size.\n");
    int total = asize + bsize;
    // x + x where both references are the caller's: the block is doubled in place, ({ 1, 2 })
    // having its items 0 and 1 copied to 2 and 3. The two consumed references become the single
    // one of the result.
    if (a == b && a->ref == 2) {
        a = static_cast<array_t *>(xrealloc(a, array_bytes(total)));
        copy_some_svalues(a->item + asize, a->item, asize);
        a->size = static_cast<uint16_t>(total);
        a->ref = 1;
        return a;
    }
    array_t *r;
    if (a->ref == 1) {
        r = resize_array(a, total);
    } else {
        r = allocate_empty_array(total);
        copy_some_svalues(r->item, a->item, asize);
        // If a and b are one array with 3 references, this leaves 2, so the test of b->ref below
        // still chooses copying.
        a->ref--;
    }
    // When b's last reference is consumed, its elements move bytewise into r and just the block is
    // freed; releasing the elements too would take away references that r now owns.
    if (b->ref == 1) {
        memcpy(static_cast<void *>(r->item + asize), b->item, sizeof(svalue_t) * bsize);
        free(b);
    } else {
        copy_some_svalues(r->item + asize, b->item, bsize);
        b->ref--;
    }
    return r;
}

// Works in place, so other holders of the array see the zeros too. Nested arrays are not entered.
void check_for_destr(array_t *a) {
    for (int i = 0; i < a->size; i++) {
        svalue_t *v = &a->item[i];
        if (v->type == T_OBJECT && (v->u.ob->flags & O_DESTRUCTED)) {
            free_object(v->u.ob, "check_for_destr");
            *v = const0;
        }
    }
}

// Key order of subtraction and intersection: the payload (integers by
// signed value, floats by bit pattern, others by record identity), then the
// type code.
static int64_t payload_key(const svalue_t *v) {
    if (v->type == T_INT) return v->u.number;
    if (v->type == T_FLOAT) return std::bit_cast<int32_t>(v->u.real);
    return v->u.raw;
}

// A total order that serves matching, not display: strings are ordered by address. Two equal texts
// therefore compare equal only when both are the shared copy, which prepare_key provides.
static int key_compare(const svalue_t *x, const svalue_t *y) {
    int64_t kx = payload_key(x), ky = payload_key(y);
    if (kx != ky) return kx < ky ? -1 : 1;
    // Payloads of different types can coincide: the float 1.0 has the bit pattern 1065353216, the
    // same payload as that integer. The type code keeps the two apart.
    return x->type == y->type ? 0 : (x->type < y->type ? -1 : 1);
}

// Makes v fit for the key order: an unshared string becomes its shared copy
// and a destructed object becomes 0.
static void prepare_key(svalue_t *v, const char *tag) {
    if (v->type == T_STRING && v->subtype != STRING_SHARED) {
        // The shared copy is made from the old text, so the old string is released after it.
        char *shared = make_shared_string(v->u.string);
        free_string_svalue(v);
        v->subtype = STRING_SHARED;
        v->u.string = shared;
    } else if (v->type == T_OBJECT && (v->u.ob->flags & O_DESTRUCTED)) {
        free_object(v->u.ob, tag);
        *v = const0;
    }
}

// Binary min-heap insertion: sift up while the parent's key is greater.
static void heap_insert(svalue_t *heap, int count, const svalue_t *v) {
    // The free position climbs while larger parents move down into it. Inserting 1 into 3, 5, 4
    // moves 5 to position 3 and 3 to position 1, which gives 1, 3, 4, 5.
    int pos = count;
    while (pos > 0) {
        int parent = (pos - 1) / 2;
        if (key_compare(&heap[parent], v) <= 0) break;
        heap[pos] = heap[parent];
        pos = parent;
    }
    heap[pos] = *v;
}

// Takes the minimum out of a heap of n positions; the vacated position is
// filled by moving up the smaller child, an empty position (T_INVALID)
// counting as larger than any key.
static svalue_t heap_take(svalue_t *heap, int n) {
    // Taking from 1, 3, 4, 5 returns 1, lifts 3 to the top and 5 to position 1, and leaves
    // position 3 empty.
    svalue_t min = heap[0];
    int pos = 0;
    for (;;) {
        int left = 2 * pos + 1, right = left + 1;
        bool has_left = left < n && heap[left].type != T_INVALID;
        bool has_right = right < n && heap[right].type != T_INVALID;
        if (!has_left && !has_right) break;
        int child = !has_right || (has_left && key_compare(&heap[left], &heap[right]) <= 0) ? left : right;
        heap[pos] = heap[child];
        pos = child;
    }
    // The loop ends where both children are empty, so no key ever lies below a gap. That is why
    // looking at the direct children is enough, and why n stays the same from one take to the
    // next.
    heap[pos].type = T_INVALID;
    return min;
}

// Returns a new array (count 1) holding a's elements in key order and
// consumes the caller's reference to a: a's own elements move when the
// caller held the only reference, else copies are ordered. a is not empty.
static array_t *order_array(array_t *a, const char *tag) {
    int n = a->size;
    bool owned = a->ref == 1;
    std::vector<svalue_t> heap(n);
    for (int i = 0; i < n; i++) {
        svalue_t v;
        if (owned)
            v = a->item[i];
        else
            assign_svalue_no_free(&v, &a->item[i]);
        // Only v is converted here: a shared array keeps its own unshared strings.
        prepare_key(&v, tag);
        heap_insert(heap.data(), i, &v);
    }
    // An owned array's elements now live in the heap, so the block goes without releasing them.
    if (owned)
        free(a);
    else
        a->ref--;
    array_t *r = allocate_empty_array(n);
    for (int i = 0; i < n; i++) r->item[i] = heap_take(heap.data(), n);
    return r;
}

// True when key v occurs in the ordered array o.
static bool ordered_contains(const array_t *o, const svalue_t *v) {
    // The key must be in the form prepare_key produces, as an unshared string would be compared by
    // its own address and miss. An empty o starts with hi = -1 and finds nothing.
    int lo = 0, hi = o->size - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = key_compare(&o->item[mid], v);
        if (c == 0) return true;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return false;
}

// Gives up the unused tail of a result array holding n of its elements.
static array_t *finish_result(array_t *r, int n) {
    // With n = 0 no element was filled in, so the block is freed without a pass over its contents.
    if (n == 0) {
        free(r);
        return &the_null_array;
    }
    return n == r->size ? r : resize_array(r, n);
}

// Keeps the order and the repetitions of what remains: ({ 3, 1, 2, 3 }) - ({ 2 }) is ({ 3, 1, 3
// }). Consumes both operands; b is ordered once and then searched by bisection for each element of
// a.
array_t *subtract_array(array_t *a, array_t *b) {
    if (b->size == 0) {
        free_array(b);
        return own_operand(a);
    }
    if (a->size == 0) {
        free_array(b);
        return &the_null_array;
    }
    // If a and b are the same array, its count is at least 2, so order_array works on copies and a
    // stays intact for the loop below.
    array_t *ob = order_array(b, "alist_sort");
    array_t *r = static_cast<array_t *>(xalloc(array_bytes(a->size)));
    r->ref = 1;
    r->size = a->size;
    int kept = 0;
    for (int i = 0; i < a->size; i++) {
        svalue_t *v = &a->item[i];
        // Becomes 0 before the search, just as order_array did with b's elements, so a destructed
        // object is removed when b holds 0 or a destructed object.
        if (v->type == T_OBJECT && (v->u.ob->flags & O_DESTRUCTED)) {
            free_object(v->u.ob, "subtract_array");
            *v = const0;
        }
        bool found;
        if (v->type == T_STRING && v->subtype != STRING_SHARED) {
            // Looks the text up without creating a shared string. The strings in ob are all
            // shared, so a text with no shared copy cannot be among them.
            char *shared = findstring(v->u.string);
            svalue_t key = {T_STRING, STRING_SHARED, {0}};
            key.u.string = shared;
            found = shared && ordered_contains(ob, &key);
        } else {
            found = ordered_contains(ob, v);
        }
        // r gets references of its own, because free_array(a) below gives up the caller's hold on
        // the originals.
        if (!found) assign_svalue_no_free(&r->item[kept++], v);
    }
    free_array(ob);
    free_array(a);
    return finish_result(r, kept);
}

// A merge of both operands in key order, which is also the order of the result. Repetitions follow
// b: ({ 1 }) & ({ 1, 1 }) is ({ 1, 1 }), but ({ 1, 1 }) & ({ 1 }) is ({ 1 }).
array_t *intersect_array(array_t *a, array_t *b) {
    if (a->size == 0 || b->size == 0) {
        free_array(a);
        free_array(b);
        return &the_null_array;
    }
    // For x & x with two references, this call copies and lowers the count to 1, and the next one
    // may then move the elements out.
    array_t *oa = order_array(a, "alist_sort");
    array_t *ob = order_array(b, "intersect_array");
    int n = ob->size;
    array_t *r = static_cast<array_t *>(xalloc(array_bytes(n)));
    r->ref = 1;
    r->size = static_cast<uint16_t>(n);
    int kept = 0, pos = 0;
    for (int i = 0; i < n; i++) {
        svalue_t *v = &ob->item[i];
        while (pos < oa->size && key_compare(&oa->item[pos], v) < 0) pos++;
        // pos stays put on a match, so an equal next element of ob matches as well.
        if (pos < oa->size && key_compare(&oa->item[pos], v) == 0)
            r->item[kept++] = *v;
        else
            free_svalue(v, "intersect_array");
    }
    // Each element of ob was moved to r or released in the loop, so only its block is left. oa
    // still owns its elements and needs the full release.
    free(ob);
    free_array(oa);
    return finish_result(r, kept);
}

// Finds del (dlen > 0) in s[pos, len); returns its offset or len.
static size_t find_delimiter(const char *s, size_t len, size_t pos, const char *del, size_t dlen) {
    // pos can lie beyond len after a last piece; testing it first keeps the unsigned len - pos
    // from wrapping round.
    if (pos >= len || len - pos < dlen) return len;
    const void *hit = dlen == 1 ? memchr(s + pos, del[0], len - pos) : memmem(s + pos, len - pos, del, dlen);
    return hit ? static_cast<size_t>(static_cast<const char *>(hit) - s) : len;
}

// One leading delimiter is dropped and a trailing one adds no empty piece, while inner neighbours
// do: ",a,,b," split at "," gives "a", "", "b".
array_t *explode_string(const char *str, size_t slen, const char *del, size_t dlen) {
    size_t limit = static_cast<size_t>(array_size_max() > 0 ? array_size_max() : 0);
    if (slen == 0 || limit == 0) return &the_null_array;
    // An empty delimiter gives one string per character; characters beyond the limit are left out.
    if (dlen == 0) {
        size_t n = slen < limit ? slen : limit;
        array_t *a = allocate_empty_array(static_cast<int>(n));
        for (size_t i = 0; i < n; i++) {
            a->item[i] = {T_STRING, STRING_MALLOCED, {0}};
            a->item[i].u.string = int_string_copy_n(str + i, 1);
        }
        return a;
    }
    // Only one is removed: ",,a" still yields "" and "a".
    if (slen >= dlen && memcmp(str, del, dlen) == 0) {
        str += dlen;
        slen -= dlen;
        if (slen == 0) return &the_null_array;
    }
    // Count the occurrences, stopping once the limit decides the shape.
    size_t occurrences = 0;
    bool ends_with_del = false;
    for (size_t pos = 0;;) {
        size_t at = find_delimiter(str, slen, pos, del, dlen);
        if (at == slen) break;
        occurrences++;
        pos = at + dlen;
        ends_with_del = pos == slen;
        // limit + 1 occurrences make at least limit + 1 pieces even with a trailing delimiter, so
        // further counting could not change the outcome.
        if (occurrences > limit) break;
    }
    size_t pieces = ends_with_del ? occurrences : occurrences + 1;
    // A delimiter of two or more characters is limited one step earlier. With limit 3, "a--b--c--"
    // has 3 occurrences and gives "a", "b", "c--", while "a-b-c-" split at "-" gives "a", "b",
    // "c".
    bool limited = pieces > limit || (dlen >= 2 && occurrences >= limit);
    size_t n = limited ? limit : pieces;
    // The first split pieces end at a delimiter; when limited, the last one takes the whole rest,
    // delimiters included. limit is at least 1 here, so the subtraction cannot wrap.
    size_t split = limited ? limit - 1 : n;
    array_t *a = allocate_empty_array(static_cast<int>(n));
    size_t pos = 0;
    for (size_t i = 0; i < n; i++) {
        size_t end = i < split ? find_delimiter(str, slen, pos, del, dlen) : slen;
        a->item[i] = {T_STRING, STRING_MALLOCED, {0}};
        a->item[i].u.string = int_string_copy_n(str + pos, end - pos);
        pos = end + dlen;
    }
    return a;
}

// The first pass measures, the second writes, and both must skip the same elements or the buffer
// size would not fit. ({ "a", 1, "b" }) with ", " measures 2 + 2 * 1 = 4 and gives "a, b".
char *implode_string(array_t *arr, const char *sep, size_t seplen) {
    check_for_destr(arr);
    size_t total = 0;
    int strings = 0;
    for (int i = 0; i < arr->size; i++) {
        if (arr->item[i].type != T_STRING) continue;
        total += svalue_strlen(&arr->item[i]);
        strings++;
    }
    if (strings > 1) total += seplen * size_t(strings - 1);
    if (total > size_t(max_string_length)) error("result of implode() is greater than maximum string length.\n");
    char *r = int_new_string(total);
    char *p = r;
    bool first = true;
    for (int i = 0; i < arr->size; i++) {
        const svalue_t *v = &arr->item[i];
        if (v->type != T_STRING) continue;
        if (!first) {
            memcpy(p, sep, seplen);
            p += seplen;
        }
        first = false;
        size_t len = svalue_strlen(v);
        memcpy(p, v->u.string, len);
        p += len;
    }
    return r;
}

// No conversion between types: 1 and 1.0 differ. Arrays and other records match by identity, not
// by content.
bool unique_equal(const svalue_t *a, const svalue_t *b) {
    if (a->type != b->type) return false;
    switch (a->type) {
    case T_INT:
        return a->u.number == b->u.number;
    case T_STRING:
        return same_text(a, b);
    case T_FLOAT:
        return a->u.real == b->u.real;
    default:
        return a->u.raw == b->u.raw;
    }
}

// flags must have an entry for each element of arr. Counting first gives the result its exact
// size; arr and its count stay unchanged.
array_t *filter_array_by_flags(array_t *arr, const char *flags) {
    int kept = 0;
    for (int i = 0; i < arr->size; i++) kept += flags[i] != 0;
    array_t *r = allocate_empty_array(kept);
    for (int i = 0, j = 0; i < arr->size; i++)
        if (flags[i]) assign_svalue_no_free(&r->item[j++], &arr->item[i]);
    return r;
}

// A hash that agrees with unique_equal: equal keys hash alike (strings by
// their text, floats by value, so 0.0 and -0.0 alike).
static size_t unique_hash(const svalue_t *key) {
    // Keys of different types may collide, which costs only a comparison, since unique_equal
    // checks the type.
    switch (key->type) {
    case T_INT: return std::hash<int32_t>{}(key->u.number);
    case T_STRING: return std::hash<std::string_view>{}(key->u.const_string);
    case T_FLOAT: return key->u.real == 0 ? 0 : std::hash<float>{}(key->u.real);
    default: return std::hash<int64_t>{}(key->u.raw);
    }
}

// Groups appear in the order their keys first occur, members in array order: elements a, b, c with
// keys 1, 2, 1 give ({ ({ a, c }), ({ b }) }). The groups point into keys, which must stay in
// place during the call.
array_t *unique_array_groups(array_t *arr, const svalue_t *keys, const svalue_t *skip) {
    struct group_t {
        const svalue_t *key;
        std::vector<int> members;
        int next;  // next group of the same hash chain, or -1
    };
    std::vector<group_t> groups;
    // A power of two, so that masking with chains - 1 picks a chain: 5 elements get 8 chains and
    // the mask 7.
    size_t chains = 1;
    while (chains < size_t(arr->size)) chains <<= 1;
    std::vector<int> heads(chains, -1);
    for (int i = 0; i < arr->size; i++) {
        const svalue_t *key = &keys[i];
        if (key->type == T_INVALID || unique_equal(key, skip)) continue;
        // A reference, so that a new group can be stored as the head of its chain. heads does not
        // grow after this, so it stays valid while groups does.
        int &head = heads[unique_hash(key) & (chains - 1)];
        int g = head;
        while (g >= 0 && !unique_equal(groups[size_t(g)].key, key)) g = groups[size_t(g)].next;
        if (g < 0) {
            // The new group takes the old head as its successor before the next line replaces that
            // head.
            groups.push_back(group_t{key, {}, head});
            g = head = int(groups.size()) - 1;
        }
        groups[size_t(g)].members.push_back(i);
    }
    array_t *r = allocate_empty_array(static_cast<int>(groups.size()));
    for (size_t g = 0; g < groups.size(); g++) {
        const std::vector<int> &members = groups[g].members;
        array_t *group = allocate_empty_array(static_cast<int>(members.size()));
        for (size_t j = 0; j < members.size(); j++) assign_svalue_no_free(&group->item[j], &arr->item[members[j]]);
        r->item[g] = {T_ARRAY, 0, {0}};
        r->item[g].u.arr = group;
    }
    return r;
}

// Index of the first match from start on, or -1; start must not be negative. Strings match by
// text, whether shared or not.
int member_array(const svalue_t *item, array_t *a, int start) {
    for (int i = start; i < a->size; i++) {
        svalue_t *v = &a->item[i];
        // Replaced before the types are compared, so a search for 0 finds the place of a
        // destructed object.
        if (v->type == T_OBJECT && (v->u.ob->flags & O_DESTRUCTED)) {
            free_object(v->u.ob, "member_array");
            *v = const0;
        }
        if (v->type != item->type) continue;
        switch (v->type) {
        case T_INT:
            if (v->u.number == item->u.number) return i;
            break;
        case T_STRING:
            if (same_text(v, item)) return i;
            break;
        case T_FLOAT:
            if (v->u.real == item->u.real) return i;
            break;
        // A class value is not found even when it is the same record; without this case the
        // identity test below would match it.
        case T_CLASS:
            break;
        default:
            if (v->u.raw == item->u.raw) return i;
            break;
        }
    }
    return -1;
}

int member_string(int c, const char *s, size_t len, int start) {
    if (start < 0 || static_cast<size_t>(start) > len)
        error("Index to start search from in member_array() is > string length.\n");
    // The range includes the byte at s[len], so start = len is allowed and a search for 0 in "abc"
    // gives 3. Only the low 8 bits of c count: 353 searches for 97.
    const void *hit = memchr(s + start, c & 0xFF, len - start + 1);
    return hit ? static_cast<int>(static_cast<const char *>(hit) - s) : -1;
}

// When a float operand is NaN both tests fail and the result is 0.
template <typename T>
static int three_way(T x, T y) {
    return x < y ? -1 : (y < x ? 1 : 0);
}

// Compares two values of the same scalar kind; false when they are not
// both ints, both strings or both floats.
static bool compare_scalars(const svalue_t *a, const svalue_t *b, int *result) {
    if (a->type != b->type) return false;
    switch (a->type) {
    case T_INT:
        *result = three_way(a->u.number, b->u.number);
        return true;
    // strcmp promises only a sign; three_way turns it into -1, 0 or 1.
    case T_STRING:
        *result = three_way(strcmp(a->u.string, b->u.string), 0);
        return true;
    case T_FLOAT:
        *result = three_way(a->u.real, b->u.real);
        return true;
    default:
        return false;
    }
}

// Arrays are compared by their first elements alone, so ({ 1, "z" }) sorts before ({ 2, "a" }).
// Mixed types raise an error, an int against a float included.
int builtin_sort_compare(const svalue_t *a, const svalue_t *b) {
    int result;
    if (compare_scalars(a, b, &result)) return result;
    if (a->type != T_ARRAY || b->type != T_ARRAY)
        error("built-in sort_array() can only handle homogeneous arrays of strings/ints/floats/arrays\n");
    // Has to come before item[0] of either array is read.
    if (a->u.arr->size == 0 || b->u.arr->size == 0)
        error("Illegal to have empty array in array for sort_array()\n");
    if (!compare_scalars(&a->u.arr->item[0], &b->u.arr->item[0], &result))
        error("sort_array() cannot handle arrays of arrays whose 1st elems\naren't strings/ints/floats\n");
    return result;
}

// Sorts in place and is not stable. Elements move by whole swaps, so v holds each of them exactly
// once whenever compare runs, even if compare raises an error.
void sort_svalues(svalue_t *v, int n, int (*compare)(const svalue_t *, const svalue_t *, void *), void *ctx) {
    // The ranges still to sort, taken last in first out: the left part of a
    // partition is finished before its right part, as in the recursive form.
    std::vector<std::pair<int, int>> pending;
    int lo = 0, hi = n - 1;
    for (;;) {
        while (lo < hi) {
            // The middle element becomes the pivot and waits at lo. Taking it from the middle
            // splits an already ordered range evenly.
            std::swap(v[lo], v[lo + (hi - lo) / 2]);
            // During the scan, lo + 1..last holds the elements below the pivot and last + 1..i - 1
            // the others.
            int last = lo;
            for (int i = lo + 1; i <= hi; i++)
                if (compare(&v[i], &v[lo], ctx) < 0) std::swap(v[++last], v[i]);
            // The pivot reaches its final place and belongs to neither remaining range. The ranges
            // therefore shrink each time, and the sort ends even with an inconsistent compare.
            std::swap(v[lo], v[last]);
            // May be empty or a single element; the inner loop then passes over it.
            pending.emplace_back(last + 1, hi);
            hi = last - 1;
        }
        if (pending.empty()) return;
        lo = pending.back().first;
        hi = pending.back().second;
        pending.pop_back();
    }
}

// The hook the built-in comparisons call before each comparison, or null.
struct compare_hook_t {
    void (*on_compare)();
};

static int ascending(const svalue_t *a, const svalue_t *b, void *ctx) {
    if (auto hook = static_cast<compare_hook_t *>(ctx)->on_compare) hook();
    return builtin_sort_compare(a, b);
}
static int descending(const svalue_t *a, const svalue_t *b, void *ctx) {
    if (auto hook = static_cast<compare_hook_t *>(ctx)->on_compare) hook();
    // Swapped operands reverse the order, and equal values still give 0.
    return builtin_sort_compare(b, a);
}

// Returns a sorted copy; arr keeps its order, though its destructed objects become 0. A dir of 0
// sorts ascending.
array_t *builtin_sort_array(array_t *arr, int dir, void (*on_compare)()) {
    check_for_destr(arr);
    // Held by an owner during the sort because a comparison can raise an error; take() passes the
    // array to the caller at the end.
    owned_t<array_t, free_array> copy(copy_array(arr));
    compare_hook_t hook{on_compare};
    sort_svalues(copy.ptr->item, copy.ptr->size, dir >= 0 ? ascending : descending, &hook);
    return copy.take();
}
