// LPC arrays: counted vectors of values stored inline, the permanent empty
// array, the operators + - & and ranges, and the array efuns that need no
// call back into LPC.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/check.h"
#include "values/svalue.h"

struct array_t {
    uint32_t ref;
    uint16_t size;
    svalue_t item[];
};

// Largest element count the size field holds.
constexpr int ARRAY_SIZE_LIMIT = 0xFFFF;

// The one empty array; never freed, its count carries no meaning.
extern array_t the_null_array;
// Configured maximum array size (copied from the configuration at start-up).
extern int max_array_size;

// Effective maximum element count: the configured one, at most the size
// field's limit.
inline int array_size_max() { return max_array_size < ARRAY_SIZE_LIMIT ? max_array_size : ARRAY_SIZE_LIMIT; }
// Bytes of an array block of n elements.
inline size_t array_bytes(size_t n) { return offsetof(array_t, item) + n * sizeof(svalue_t); }

// New array of n zeros, count 1 (the_null_array for 0, no reference added);
// "Illegal array size.\n" for n < 0 or above the maximum.
array_t *allocate_array(int n);
// As allocate_array, the elements left for the caller to fill.
array_t *allocate_empty_array(int n);
// Releases the elements from the last to the first and frees the block;
// nothing for the_null_array.
void dealloc_array(array_t *a);
// Drops one reference; at zero dealloc_array.
inline void free_array(array_t *a) {
    ORVEX_ASSERT(a->ref > 0 || a == &the_null_array);
    if (--a->ref == 0) dealloc_array(a);
}
// New array with copies of a's elements; a is not released.
array_t *copy_array(array_t *a);
// Elements from..to inclusive; consumes the caller's reference to a.
array_t *slice_array(array_t *a, int from, int to);
// a + b; consumes both references.
array_t *add_array(array_t *a, array_t *b);
// a - b; consumes both references.
array_t *subtract_array(array_t *a, array_t *b);
// a & b; consumes both references.
array_t *intersect_array(array_t *a, array_t *b);
// Replaces, in place, every destructed object element by 0.
void check_for_destr(array_t *a);

// explode(str, del): new array of malloced strings (count 1).
array_t *explode_string(const char *str, size_t slen, const char *del, size_t dlen);
// implode(arr, sep): new malloced string (count 1) of the string elements
// joined with sep; "result of implode() is greater than maximum string
// length.\n" before anything is built when it would be longer than that.
char *implode_string(array_t *arr, const char *sep, size_t seplen);
// member_array over an array: first index from `start` on whose element
// matches item, else -1. Destructed object elements become 0 on the way.
int member_array(const svalue_t *item, array_t *a, int start);
// member_array over a string of length len: position of the first character
// equal to c at or after start (len for c = 0 at the NUL), else -1. The
// caller has checked start <= len.
int member_string(int c, const char *s, size_t len, int start);

// The array half of filter(arr, ...): new array (count 1) of copies of the
// elements whose flag byte is nonzero, in order (the_null_array if none).
array_t *filter_array_by_flags(array_t *arr, const char *flags);
// The array half of unique_array: groups the elements of arr by keys[i]
// (T_INVALID: no key; a key equal to *skip is left out too). Returns an
// array (count 1) of one array per group, groups in order of their first
// element, each listing its elements in array order. keys stay the caller's.
// The groups are found through a hash of their keys, in time linear in the
// elements.
array_t *unique_array_groups(array_t *arr, const svalue_t *keys, const svalue_t *skip);
// Grouping equality of unique_array: same type and payload; strings by
// text, floats by value.
bool unique_equal(const svalue_t *a, const svalue_t *b);

// Built-in sort_array comparison: integers, strings, floats, or arrays by
// their first element; raises the sort_array errors for other pairs.
int builtin_sort_compare(const svalue_t *a, const svalue_t *b);
// Sorts the n values at v in place with the driver's quickSort, which fixes
// the order of elements that compare equal.
void sort_svalues(svalue_t *v, int n, int (*compare)(const svalue_t *, const svalue_t *, void *), void *ctx);
// sort_array(arr, dir): sorted copy (count 1); arr is checked for destructed
// objects but its order is unchanged; the caller keeps its reference.
// `on_compare`, when given, is called before every comparison and may raise
// an error (the copy is then released).
array_t *builtin_sort_array(array_t *arr, int dir, void (*on_compare)() = nullptr);
