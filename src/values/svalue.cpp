// Values: the shared constants, type names, and the generic release and
// copy of values by the reference-count rules.
#include "values/svalue.h"

#include <cstdlib>
#include <vector>

#include "values/array.h"
#include "values/buffer.h"
#include "values/class.h"
#include "values/funptr.h"
#include "values/mapping.h"
#include "values/object.h"
#include "values/stralloc.h"

value_hooks_t value_hooks;

const svalue_t const0 = {T_INT, 0, {0}};
const svalue_t const1 = {T_INT, 0, {1}};
const svalue_t const0u = {T_INT, T_UNDEFINED, {0}};

// Names of the LPC types, by bit position from T_INT (bit 1) to T_CLASS (bit 9).
static constexpr const char *lpc_type_names[] = {
    "int", "string", "array", "object", "mapping", "function", "float", "buffer", "class",
};
static constexpr int FIRST_LPC_TYPE_BIT = 1;

const char *type_name(int code) {
    if (code & T_ANY) {
        int bit = FIRST_LPC_TYPE_BIT;
        while (!(code & (1 << bit))) bit++;
        return lpc_type_names[bit - FIRST_LPC_TYPE_BIT];
    }
    switch (code) {
    case T_INVALID:
        return "*invalid*";
    case T_LVALUE:
        return "*lvalue*";
    case T_LVALUE_BYTE:
        return "*lvalue_byte*";
    case T_LVALUE_RANGE:
        return "*lvalue_range*";
    case T_ERROR_HANDLER:
        return "*error_handler*";
    default:
        return "*unknown*";
    }
}

void free_string_svalue(svalue_t *v) {
    char *s = v->u.string;
    if (!(v->subtype & STRING_COUNTED)) return;
    uint16_t &ref = counted_ref(s);
    if (!ref || --ref) return;
    if (v->subtype & STRING_HASHED)
        deallocate_string(s);
    else
        free(string_header(s));
}

// A value holding the last reference to a record (its count already zero)
// goes to the record's own release.
static void dealloc_refed(svalue_t *v, const char *tag) {
    switch (v->type) {
    case T_ARRAY:
        dealloc_array(v->u.arr);
        break;
    case T_OBJECT:
        value_hooks.dealloc_object(v->u.ob, tag);
        break;
    case T_MAPPING:
        dealloc_mapping(v->u.map);
        break;
    case T_FUNCTION:
        value_hooks.dealloc_funp(v->u.fp);
        break;
    case T_BUFFER:
        dealloc_buffer(v->u.buf);
        break;
    case T_CLASS:
        dealloc_class(v->u.arr);
        break;
    }
}

// Releasing a record releases what it holds, so nested values would recurse
// once per level of nesting. Below MAX_RELEASE_DEPTH nested releases run
// directly; deeper ones wait in deferred_releases and the outermost release
// runs them in turn, so nesting of any depth needs a bounded native stack.
constexpr int MAX_RELEASE_DEPTH = 64;
static int release_depth;
static std::vector<svalue_t> deferred_releases;

void int_free_svalue(svalue_t *v, const char *tag) {
    if (v->type == T_STRING) {
        free_string_svalue(v);
    } else if (v->type & T_REFED) {
        if (--v->u.refed->ref) return;
        if (release_depth >= MAX_RELEASE_DEPTH) {
            deferred_releases.push_back(*v);
            return;
        }
        struct depth_guard_t {
            depth_guard_t() { release_depth++; }
            ~depth_guard_t() { release_depth--; }
        } guard;
        dealloc_refed(v, tag);
        if (release_depth > 1) return;
        while (!deferred_releases.empty()) {
            svalue_t next = deferred_releases.back();
            deferred_releases.pop_back();
            dealloc_refed(&next, tag);
        }
    } else if (v->type == T_ERROR_HANDLER) {
        v->u.error_handler();
    }
}

void free_some_svalues(svalue_t *v, int n) {
    while (n-- > 0) free_svalue(&v[n], "free_some_svalues");
    free(v);
}

void copy_some_svalues(svalue_t *dest, const svalue_t *src, int n) {
    while (n-- > 0) assign_svalue_no_free(&dest[n], &src[n]);
}
