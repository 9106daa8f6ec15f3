// Conversions between integers, floats, strings and buffers (to_int and
// to_float), the deep copy of a value (copy) and reference counts (refs).
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/eoperators.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/class.h"
#include "values/lpc_int.h"
#include "values/mapping.h"

// Bytes of a buffer that make up its integer value.
static constexpr uint32_t INT_BYTES = 4;
// Deepest nesting of arrays, class values and mappings that copy() copies.
static constexpr int MAX_COPY_DEPTH = 25;

// Decimal integer at the start of s as strtol reads it, clamped to the
// LPC integer range.
static int32_t string_to_int(const char *s) {
    long n = strtol(s, nullptr, 10);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return int32_t(n);
}

void f_to_int() {
    int32_t n;
    switch (sp->type) {
    case T_INT:
        return;
    case T_FLOAT:
        n = float_to_int(double(sp->u.real));
        break;
    case T_STRING:
        n = string_to_int(sp->u.const_string);
        break;
    default: {
        const buffer_t *b = sp->u.buf;
        n = 0;
        if (b->size >= INT_BYTES)
            n = int32_t(uint32_t(b->item[0]) << 24 | uint32_t(b->item[1]) << 16 | uint32_t(b->item[2]) << 8 |
                        uint32_t(b->item[3]));
        break;
    }
    }
    pop_stack();
    push_number(n);
}

void f_to_float() {
    double d = 0.0;
    switch (sp->type) {
    case T_FLOAT:
        return;
    case T_INT:
        d = double(sp->u.number);
        break;
    default:
        if (sscanf(sp->u.const_string, "%lf", &d) != 1) d = 0.0;
        break;
    }
    pop_stack();
    push_real(d);
}

static svalue_t copy_value(const svalue_t *v, int depth);

// Deep copy of an array or class value; the new block is released again if
// copying an element raises an error. Every copied element costs one unit
// of the budget, charged before its block is made: a value that holds one
// container many times copies it every time.
static array_t *copy_array_deep(array_t *a, bool is_class, int depth) {
    if (a == &the_null_array) return a;
    charge_eval_elements(size_t(a->size));
    array_t *copy = is_class ? allocate_class_by_size(a->size) : allocate_array(a->size);
    try {
        for (int i = 0; i < a->size; i++) copy->item[i] = copy_value(&a->item[i], depth);
    } catch (const error_exception_t &) {
        if (is_class) free_class(copy);
        else free_array(copy);
        throw;
    }
    return copy;
}

// Deep copy of a mapping: the keys are inserted as they are, the values
// copied in depth.
static mapping_t *copy_mapping_deep(mapping_t *m, int depth) {
    charge_eval_elements(m->count);
    mapping_t *copy = allocate_mapping(int(m->count));
    try {
        for (int b = m->table_size; b >= 0; b--)
            for (mapping_node_t *n = m->table[b]; n; n = n->next) {
                svalue_t *slot = find_for_insert(copy, &n->key, 1);
                *slot = copy_value(&n->value, depth);
            }
    } catch (const error_exception_t &) {
        free_mapping(copy);
        throw;
    }
    return copy;
}

// A value (count 1 for a new container) equal to *v, with arrays, class
// values and mappings copied recursively; `depth` containers enclose v.
static svalue_t copy_value(const svalue_t *v, int depth) {
    svalue_t r = *v;
    switch (v->type) {
    case T_ARRAY:
    case T_CLASS:
    case T_MAPPING:
        if (depth >= MAX_COPY_DEPTH)
            error("Mappings, arrays and/or classes nested too deep (%d) for copy()\n", MAX_COPY_DEPTH);
        if (v->type == T_MAPPING) r.u.map = copy_mapping_deep(v->u.map, depth + 1);
        else r.u.arr = copy_array_deep(v->u.arr, v->type == T_CLASS, depth + 1);
        return r;
    default:
        assign_svalue_no_free(&r, v);
        return r;
    }
}

void f_copy() {
    svalue_t copy = copy_value(sp, 0);
    pop_stack();
    *++sp = copy;
}

void f_refs() {
    int n = -1;
    if (sp->type & T_REFED) n = int(sp->u.refed->ref) - 1;
    pop_stack();
    push_number(n);
}
