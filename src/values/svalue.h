// The tagged LPC value: a 16-bit type code (one bit per type), a 16-bit
// subtype and a pointer-sized payload. Every slot that holds a counted
// payload owns one reference to it; the release, assign and copy
// operations here are the only code that changes those counts generically.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/check.h"
#include "values/stralloc.h"

struct array_t;
struct mapping_t;
struct object_t;
struct funptr_t;
struct buffer_t;
struct svalue_t;

enum : uint16_t {
    T_INVALID = 0x0,
    T_LVALUE = 0x1,
    T_INT = 0x2,
    T_STRING = 0x4,
    T_ARRAY = 0x8,
    T_OBJECT = 0x10,
    T_MAPPING = 0x20,
    T_FUNCTION = 0x40,
    T_FLOAT = 0x80,
    T_BUFFER = 0x100,
    T_CLASS = 0x200,
    T_LVALUE_BYTE = 0x400,
    T_LVALUE_RANGE = 0x800,
    T_ERROR_HANDLER = 0x1000,
    T_REFED = 0x378,
    T_ANY = 0x3FE,
};

// String subtypes.
enum : uint16_t {
    STRING_CONSTANT = 0,
    STRING_COUNTED = 0x1,
    STRING_HASHED = 0x2,
    STRING_MALLOCED = STRING_COUNTED,
    STRING_SHARED = STRING_COUNTED | STRING_HASHED,
};

// Integer subtype marking the undefined zero.
enum : uint16_t { T_UNDEFINED = 4 };

typedef void (*error_handler_fn)();

// The head shared by every record a T_REFED value points to: arrays, class
// values, objects, mappings, function pointers and buffers all begin with
// this 32-bit count.
struct refed_t {
    uint32_t ref;
};

// T_CLASS values use `arr`: a class value has the layout of an array.
union svalue_u {
    int64_t raw;  // whole payload word: cleared before a narrower member is set
    int32_t number;
    float real;
    char *string;
    const char *const_string;
    array_t *arr;
    mapping_t *map;
    object_t *ob;
    funptr_t *fp;
    buffer_t *buf;
    refed_t *refed;
    svalue_t *lvalue;
    unsigned char *lvalue_byte;
    error_handler_fn error_handler;
};

struct svalue_t {
    uint16_t type;
    uint16_t subtype;
    svalue_u u;
};

static_assert(sizeof(svalue_t) == 16, "svalue_t is two words on a 64-bit host");

extern const svalue_t const0;
extern const svalue_t const1;
extern const svalue_t const0u;

// Printed name of a runtime type code (the lowest LPC type bit of a mask).
const char *type_name(int code);

// Releases what `v` owns; `v` itself is not cleared. `tag` names the site
// for an object release.
void int_free_svalue(svalue_t *v, const char *tag = "free_svalue");
// The string case of the release, for a value known to be a string.
void free_string_svalue(svalue_t *v);
// Releases the n values at v from the last to the first, then frees the
// heap block v (which came from xalloc).
void free_some_svalues(svalue_t *v, int n);
// Copies n values from src to dest, from the last to the first, adding a
// reference for each; dest is treated as holding nothing.
void copy_some_svalues(svalue_t *dest, const svalue_t *src, int n);

// Makes a value with an integer payload and subtype 0.
inline svalue_t make_int_svalue(int32_t n) {
    svalue_t v{T_INT, 0, {0}};
    v.u.number = n;
    return v;
}

// The shared empty array is permanent: its count is never kept.
struct array_t;
extern array_t the_null_array;
inline bool is_the_null_array(const void *record) { return record == static_cast<const void *>(&the_null_array); }

// Release with the common cases tested inline: nothing owned, or a count
// that stays above zero.
inline void free_svalue(svalue_t *v, const char *tag) {
    if (!(v->type & (T_STRING | T_REFED | T_ERROR_HANDLER))) return;
    if (v->type & T_REFED) {
        ORVEX_ASSERT(v->u.refed->ref > 0 || is_the_null_array(v->u.refed));
        if (v->u.refed->ref > 1) {
            v->u.refed->ref--;
            return;
        }
    } else if (v->type == T_STRING && (v->subtype & STRING_COUNTED)) {
        uint16_t &ref = counted_ref(v->u.string);
        if (ref > 1) {
            ref--;
            return;
        }
    }
    int_free_svalue(v, tag);
}

// Adds one reference to what `v` owns (nothing for uncounted payloads and
// permanent strings; a string count at 65535 wraps to permanent).
inline void add_svalue_ref(const svalue_t *v) {
    if (v->type == T_STRING) {
        if (v->subtype & STRING_COUNTED) {
            uint16_t &ref = counted_ref(v->u.string);
            if (ref) ref++;
        }
    } else if (v->type & T_REFED) {
        v->u.refed->ref++;
    }
}

// Copies src into dest and adds one reference; dest is treated as holding
// nothing.
inline void assign_svalue_no_free(svalue_t *dest, const svalue_t *src) {
    *dest = *src;
    if (src->type & (T_STRING | T_REFED)) add_svalue_ref(src);
}

// Releases dest's old content, then copies src into it with one more
// reference. The release comes first: a caller whose dest holds the only
// reference to src's payload must add a reference beforehand.
inline void assign_svalue(svalue_t *dest, const svalue_t *src) {
    free_svalue(dest, "assign_svalue");
    assign_svalue_no_free(dest, src);
}

// True when the string values x and y hold the same text. Two shared
// strings are the same text only as the same string; two counted strings
// of different lengths differ at once.
inline bool same_text(const svalue_t *x, const svalue_t *y) {
    if (x->u.string == y->u.string) return true;
    if (x->subtype == STRING_SHARED && y->subtype == STRING_SHARED) return false;
    if ((x->subtype & STRING_COUNTED) && (y->subtype & STRING_COUNTED) &&
        counted_size(x->u.string) != counted_size(y->u.string))
        return false;
    return strcmp(x->u.string, y->u.string) == 0;
}
