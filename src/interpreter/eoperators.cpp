// What each operator computes for each pair of operand types, indexing and
// ranges, and assignment through lvalues (plain slots, single bytes of
// strings and buffers, ranges). Integer arithmetic wraps.
#include "interpreter/eoperators.h"

#include "values/lpc_int.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bytecode/instrs.h"
#include "core/error.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/class.h"

// Works on the top of the evaluation stack: a binary operator finds its left operand at sp - 1 and
// its right at sp, and leaves one result. Indexing, member and range functions either copy a value
// out or leave a T_LVALUE pointing at the place to write, which an assignment function then
// consumes. Bytes and ranges have no slot of their own and go through one shared designator each,
// so it must be used before another of its kind is made. A temporary container is kept alive in
// lvalue_hold until the assignment releases it.
svalue_t global_lvalue_byte = {T_LVALUE_BYTE, 0, {0}};
// index1 is the first position covered and index2 the one just past the last, so equal values mean
// an empty range.
lvalue_range_t global_lvalue_range;
svalue_t global_lvalue_range_sv = {T_LVALUE_RANGE, 0, {0}};
svalue_t lvalue_hold = {T_INT, 0, {0}};

// Room for an integer or a "%f" float in decimal.
constexpr int NUMBER_TEXT_MAX = 400;

void free_lvalue_hold() {
    // The global is reset before the value is freed, so it never refers to a container that is
    // already being released.
    svalue_t held = lvalue_hold;
    lvalue_hold = const0;
    free_svalue(&held, "lvalue hold");
}

// Keeps the container on top of the stack alive in lvalue_hold, taking over
// the stack's reference.
static void hold_container(svalue_t *v) {
    release_lvalue_hold();
    // Moved without counting, so the caller must overwrite the stack entry and not free it.
    lvalue_hold = *v;
}

// Overwrites slot v (which owns nothing any more) with a number or float.
static inline void put_int(svalue_t *v, int32_t n) { *v = make_int_svalue(n); }
static inline void put_real(svalue_t *v, double d) {
    v->type = T_FLOAT;
    v->subtype = 0;
    // Clearing raw first leaves no old bits in the part of the union that a float does not cover.
    v->u.raw = 0;
    v->u.real = static_cast<float>(d);
}
static inline void put_malloced_string(svalue_t *v, char *s) {
    v->type = T_STRING;
    v->subtype = STRING_MALLOCED;
    v->u.string = s;
}

static inline bool is_number(const svalue_t *v) { return v->type & (T_INT | T_FLOAT); }
static inline double number_value(const svalue_t *v) { return v->type == T_INT ? double(v->u.number) : double(v->u.real); }

// Length of a string value.
static inline size_t str_len(const svalue_t *v) { return svalue_strlen(v); }

// Decimal or "%f" text of a number value.
static int number_text(const svalue_t *v, char *buf) {
    if (v->type == T_INT) return snprintf(buf, NUMBER_TEXT_MAX, "%d", v->u.number);
    return snprintf(buf, NUMBER_TEXT_MAX, "%f", double(v->u.real));
}

// Strings made by joining or growing are held to the maximum string length:
// doubling a string in a loop would otherwise exhaust memory within a few
// dozen instructions.
static void check_string_size(size_t len) {
    if (len > size_t(max_string_length)) error("result of string addition is greater than maximum string length.\n");
}

// New malloced string (count 1) of the two texts joined.
static char *concat_texts(const char *a, size_t alen, const char *b, size_t blen) {
    check_string_size(alen + blen);
    char *s = int_new_string(alen + blen);
    memcpy(s, a, alen);
    memcpy(s + alen, b, blen);
    return s;
}

// Appends text to the string in slot v (which it owns), in place when the
// slot holds the only reference to a malloced string.
static void append_to_string(svalue_t *v, const char *text, size_t tlen) {
    size_t len = str_len(v);
    check_string_size(len + tlen);
    // A count of 1 also means text cannot be this same string held by another stack entry. For s +
    // s the count is at least 2, so the copying path below is taken and text is not moved while
    // being read.
    if (v->subtype == STRING_MALLOCED && counted_ref(v->u.string) == 1) {
        char *s = extend_string(v->u.string, len + tlen);
        memcpy(s + len, text, tlen);
        v->u.string = s;
        return;
    }
    char *s = concat_texts(v->u.string, len, text, tlen);
    // The old string is released only after its characters have been copied.
    free_string_svalue(v);
    put_malloced_string(v, s);
}

// New buffer holding a's bytes then b's.
static buffer_t *concat_buffers(const buffer_t *a, const buffer_t *b) {
    buffer_t *r = allocate_buffer(int(a->size + b->size));
    memcpy(r->item, a->item, a->size);
    memcpy(r->item + a->size, b->item, b->size);
    return r;
}

// Replaces the two operands at the top by result r (already computed).
static inline void binary_result(svalue_t r) {
    free_svalue(sp, "binary operand");
    sp--;
    free_svalue(sp, "binary operand");
    *sp = r;
}

bool is_equal(const svalue_t *a, const svalue_t *b) {
    if (a->type != b->type) {
        // Mixed comparison happens in float precision, so the integer 16777217 equals the float
        // 16777216.0.
        if (a->type == T_INT && b->type == T_FLOAT) return float(a->u.number) == b->u.real;
        if (a->type == T_FLOAT && b->type == T_INT) return a->u.real == float(b->u.number);
        return false;
    }
    switch (a->type) {
    case T_INT:
        return a->u.number == b->u.number;
    case T_FLOAT:
        return a->u.real == b->u.real;
    case T_STRING:
        return same_text(a, b);
    case T_ARRAY:
    case T_MAPPING:
    case T_OBJECT:
    case T_FUNCTION:
    case T_BUFFER:
        // Containers, objects and functions compare by identity: two separate arrays with the same
        // elements are not equal.
        return a->u.raw == b->u.raw;
    default:
        return false;
    }
}

void f_eq() {
    bool r = is_equal(sp - 1, sp);
    binary_result(make_int_svalue(r));
}

void f_ne() {
    bool r = !is_equal(sp - 1, sp);
    binary_result(make_int_svalue(r));
}

// Returns a negative, zero or positive number for left below, equal to or above right. Both
// operands stay on the stack for f_compare to replace, and a mismatch is blamed on the right
// operand when the left type is acceptable.
int compare_top(int instr) {
    const svalue_t *a = sp - 1, *b = sp;
    if (a->type == T_INT) {
        // Two comparisons are used because a subtraction could overflow: 3 against 5 gives 0 - 1 =
        // -1.
        if (b->type == T_INT) return (a->u.number > b->u.number) - (a->u.number < b->u.number);
        if (b->type == T_FLOAT) {
            float x = float(a->u.number);
            return (x > b->u.real) - (x < b->u.real);
        }
        bad_argument(b, T_INT | T_FLOAT, 2, instr);
    }
    if (a->type == T_FLOAT) {
        if (is_number(b)) {
            float y = b->type == T_INT ? float(b->u.number) : b->u.real;
            return (a->u.real > y) - (a->u.real < y);
        }
        bad_argument(b, T_INT | T_FLOAT, 2, instr);
    }
    if (a->type == T_STRING) {
        if (b->type != T_STRING) bad_argument(b, T_STRING, 2, instr);
        return strcmp(a->u.string, b->u.string);
    }
    bad_argument(a, T_INT | T_STRING | T_FLOAT, 1, instr);
}

void f_compare(int instr) {
    int c = compare_top(instr);
    bool r;
    switch (instr) {
    case F_LT: r = c < 0; break;
    case F_LE: r = c <= 0; break;
    case F_GT: r = c > 0; break;
    default: r = c >= 0; break;
    }
    binary_result(make_int_svalue(r));
}

[[noreturn]] static void bad_add(const svalue_t *a, const svalue_t *b, const char *fmt) {
    error(fmt, type_name(a->type), type_name(b->type));
}

// The three texts differ in spacing and in the closing full stop, so they are not interchangeable.
constexpr const char *ADD_INT_TEXT = "Bad type argument to +.  Had %s and %s.\n";
constexpr const char *ADD_VALUE_TEXT = "Bad type argument to +. Had %s and %s\n";
constexpr const char *ADD_BUFFER_TEXT = "Bad type argument to +. Had %s and %s.\n";

// Dispatches on the right operand's type and checks the left inside each case. When the left is a
// string the result is built in its own stack slot and only the right operand is popped; other
// cases build r and let binary_result replace both.
void f_add() {
    svalue_t *a = sp - 1, *b = sp;
    char num[NUMBER_TEXT_MAX];
    svalue_t r;
    switch (b->type) {
    case T_INT:
        if (a->type == T_INT) {
            r = make_int_svalue(lpc_add(a->u.number, b->u.number));
        } else if (a->type == T_FLOAT) {
            put_real(&r, double(a->u.real) + double(b->u.number));
        } else if (a->type == T_STRING) {
            int n = number_text(b, num);
            // Appending 5 to "ab" gives "ab5" in the left slot. The number on top owns nothing, so
            // lowering sp is enough.
            append_to_string(a, num, size_t(n));
            sp--;
            return;
        } else {
            bad_add(a, b, ADD_INT_TEXT);
        }
        break;
    case T_FLOAT:
        if (is_number(a)) {
            put_real(&r, number_value(a) + double(b->u.real));
        } else if (a->type == T_STRING) {
            int n = number_text(b, num);
            append_to_string(a, num, size_t(n));
            sp--;
            return;
        } else {
            bad_add(a, b, ADD_VALUE_TEXT);
        }
        break;
    case T_STRING:
        if (a->type == T_STRING) {
            append_to_string(a, b->u.string, str_len(b));
            pop_stack();
            return;
        }
        if (is_number(a)) {
            int n = number_text(a, num);
            // A number on the left has no string to grow, so 5 + "ab" needs a new one, "5ab".
            put_malloced_string(&r, concat_texts(num, size_t(n), b->u.string, str_len(b)));
        } else {
            bad_add(a, b, ADD_VALUE_TEXT);
        }
        break;
    case T_ARRAY:
    {
        if (a->type != T_ARRAY) bad_add(a, b, ADD_VALUE_TEXT);
        // add_array consumes both operands' references.
        array_t *sum = add_array(a->u.arr, b->u.arr);
        sp--;
        sp->u.arr = sum;
        return;
    }
    case T_MAPPING:
        if (a->type != T_MAPPING) bad_add(a, b, ADD_VALUE_TEXT);
        r.type = T_MAPPING;
        r.subtype = 0;
        // Unlike add_array, this leaves both operands' references in place, and binary_result
        // frees them.
        r.u.map = add_mapping(a->u.map, b->u.map);
        break;
    case T_BUFFER:
        if (a->type != T_BUFFER) bad_add(a, b, ADD_BUFFER_TEXT);
        r.type = T_BUFFER;
        r.subtype = 0;
        r.u.buf = concat_buffers(a->u.buf, b->u.buf);
        break;
    default:
        bad_add(a, b, ADD_INT_TEXT);
    }
    binary_result(r);
}

void f_subtract() {
    svalue_t *a = sp - 1, *b = sp;
    if (!(a->type & (T_INT | T_FLOAT | T_ARRAY))) error("Bad left type to -.\n");
    if (!(b->type & (T_INT | T_FLOAT | T_ARRAY))) error("Bad right type to -.\n");
    svalue_t r;
    if (a->type == T_INT && b->type == T_INT) {
        r = make_int_svalue(lpc_sub(a->u.number, b->u.number));
    } else if (is_number(a) && is_number(b)) {
        put_real(&r, number_value(a) - number_value(b));
    } else if (a->type == T_ARRAY && b->type == T_ARRAY) {
        // Takes over both operands' references, so the stack is lowered without freeing.
        array_t *diff = subtract_array(a->u.arr, b->u.arr);
        sp--;
        sp->u.arr = diff;
        return;
    } else {
        // Reached only when one operand is an array and the other a number, since the checks above
        // reject other types.
        error("Arguments to - do not have compatible types.\n");
    }
    binary_result(r);
}

void f_multiply() {
    svalue_t *a = sp - 1, *b = sp;
    constexpr int ok = T_INT | T_FLOAT | T_MAPPING;
    if (!(a->type & ok)) bad_argument(a, ok, 1, F_MULTIPLY);
    if (!(b->type & ok)) bad_argument(b, ok, 2, F_MULTIPLY);
    svalue_t r;
    if (a->type == T_INT && b->type == T_INT) {
        r = make_int_svalue(lpc_mul(a->u.number, b->u.number));
    } else if (is_number(a) && is_number(b)) {
        put_real(&r, number_value(a) * number_value(b));
    } else if (a->type == T_MAPPING && b->type == T_MAPPING) {
        r.type = T_MAPPING;
        r.subtype = 0;
        // The last argument 1 asks for a new mapping as the result; f_op_eq passes 0 to change the
        // left mapping in place.
        r.u.map = compose_mapping(a->u.map, b->u.map, 1);
    } else {
        error("Args to * are not compatible.\n");
    }
    binary_result(r);
}

void f_divide() {
    svalue_t *a = sp - 1, *b = sp;
    if (!is_number(a)) bad_argument(a, T_INT | T_FLOAT, 1, F_DIVIDE);
    if (!is_number(b)) bad_argument(b, T_INT | T_FLOAT, 2, F_DIVIDE);
    svalue_t r;
    if (b->type == T_INT) {
        // The zero test must come before lpc_div, as dividing integers by zero is undefined in
        // C++.
        if (b->u.number == 0) error("Division by zero\n");
        if (a->type == T_INT) r = make_int_svalue(lpc_div(a->u.number, b->u.number));
        else put_real(&r, double(a->u.real) / double(b->u.number));
    } else {
        // A divisor of -0.0 also compares equal to 0.0 and raises the error.
        if (b->u.real == 0.0f) error(a->type == T_INT ? "Division by 0.0\n" : "Division by zero\n");
        put_real(&r, number_value(a) / double(b->u.real));
    }
    // Both operands are numbers here and own nothing, so the result simply overwrites the left
    // one.
    sp--;
    *sp = r;
}

void f_mod() {
    svalue_t *a = sp - 1, *b = sp;
    if (a->type != T_INT) bad_argument(a, T_INT, 1, F_MOD);
    if (b->type != T_INT) bad_argument(b, T_INT, 2, F_MOD);
    if (b->u.number == 0) error("Modulus by zero.\n");
    sp--;
    // The right operand now lies just above the stack top, but its slot has not been overwritten,
    // so b can still be read.
    sp->u.number = lpc_mod(a->u.number, b->u.number);
    // Clearing the subtype makes the result a plain integer, whatever mark the left operand
    // carried.
    sp->subtype = 0;
}

// Checks that both operands of a bitwise operator are integers.
static inline void integer_operands(int instr) {
    if ((sp - 1)->type != T_INT) bad_argument(sp - 1, T_INT, 1, instr);
    if (sp->type != T_INT) bad_argument(sp, T_INT, 2, instr);
}

void f_and() {
    // Two arrays give their intersection, and intersect_array takes over both references. An array
    // paired with anything else falls through and fails the integer check.
    if (sp->type == T_ARRAY && (sp - 1)->type == T_ARRAY) {
        array_t *both = intersect_array(sp->u.arr, (sp - 1)->u.arr);
        sp--;
        sp->u.arr = both;
        return;
    }
    integer_operands(F_AND);
    sp--;
    sp->u.number &= (sp + 1)->u.number;
    sp->subtype = 0;
}

void f_or() {
    integer_operands(F_OR);
    sp--;
    sp->u.number |= (sp + 1)->u.number;
    sp->subtype = 0;
}

void f_xor() {
    integer_operands(F_XOR);
    sp--;
    sp->u.number ^= (sp + 1)->u.number;
    sp->subtype = 0;
}

void f_lsh() {
    integer_operands(F_LSH);
    sp--;
    sp->u.number = lpc_lsh(sp->u.number, (sp + 1)->u.number);
    sp->subtype = 0;
}

void f_rsh() {
    integer_operands(F_RSH);
    sp--;
    sp->u.number = lpc_rsh(sp->u.number, (sp + 1)->u.number);
    sp->subtype = 0;
}

void f_not() {
    // Only the integer 0 counts as zero, so negating 0.0 or an empty string gives 0. The test
    // precedes the free because it reads the operand.
    bool zero = sp->type == T_INT && sp->u.number == 0;
    free_svalue(sp, "f_not");
    put_int(sp, zero);
}

void f_negate() {
    if (sp->type == T_INT) {
        // Goes through lpc_neg because the most negative integer has no positive counterpart and
        // has to wrap.
        sp->u.number = lpc_neg(sp->u.number);
        sp->subtype = 0;
    } else if (sp->type == T_FLOAT) {
        sp->u.real = -sp->u.real;
    } else {
        error("Bad argument to unary minus\n");
    }
}

void f_compl() {
    if (sp->type != T_INT) error("Bad argument to ~\n");
    sp->u.number = ~sp->u.number;
    sp->subtype = 0;
}

// ---- Assignment through lvalues ----

// Length of the array, string or buffer in slot v.
static int indexed_size(const svalue_t *v) {
    switch (v->type) {
    case T_ARRAY: return v->u.arr->size;
    case T_STRING: return int(str_len(v));
    default: return int(v->u.buf->size);
    }
}

// Stores v (moved) into the range that global_lvalue_range designates.
static void assign_range(svalue_t *v) {
    svalue_t *owner = global_lvalue_range.owner;
    int from = global_lvalue_range.index1, to = global_lvalue_range.index2;
    int size = indexed_size(owner);
    // The holder may have changed since the lvalue was made; keep in bounds.
    if (to > size) to = size;
    if (from > size) from = size;
    int tail = size - to;
    switch (owner->type) {
    case T_ARRAY: {
        if (v->type != T_ARRAY) error("Illegal rhs to array range lvalue\n");
        array_t *src = v->u.arr, *old = owner->u.arr;
        int n = src->size;
        // With equal lengths the array is changed in place and others sharing it see the change.
        // With different lengths the owner gets a new array and the others keep the old one.
        if (n == to - from) {
            // Copy first: the right side may be the holder's own array.
            for (int i = 0; i < n; i++) {
                svalue_t copy;
                assign_svalue_no_free(&copy, &src->item[i]);
                // The previous value is freed only after its slot holds the new one, so the array
                // never contains a released value.
                svalue_t prev = old->item[from + i];
                old->item[from + i] = copy;
                free_svalue(&prev, "range assign");
            }
            break;
        }
        // The three copies below fill exactly from + n + tail elements, leaving no element unset.
        array_t *r = allocate_empty_array(from + n + tail);
        copy_some_svalues(r->item, old->item, from);
        copy_some_svalues(r->item + from, src->item, n);
        copy_some_svalues(r->item + from + n, old->item + to, tail);
        owner->u.arr = r;
        free_array(old);
        break;
    }
    case T_STRING: {
        if (v->type != T_STRING) error("Illegal rhs to string range lvalue.\n");
        size_t n = str_len(v);
        // Writing into the existing characters relies on f_range_lvalue having unlinked the
        // string, so no other holder's text changes.
        if (int(n) == to - from) {
            memcpy(owner->u.string + from, v->u.string, n);
            break;
        }
        // Only a change of length can exceed the limit, so the in-place path needs no check.
        check_string_size(size_t(from) + n + size_t(tail));
        char *s = int_new_string(size_t(from) + n + size_t(tail));
        memcpy(s, owner->u.string, size_t(from));
        memcpy(s + from, v->u.string, n);
        memcpy(s + from + n, owner->u.string + to, size_t(tail));
        free_string_svalue(owner);
        put_malloced_string(owner, s);
        break;
    }
    case T_BUFFER: {
        if (v->type != T_BUFFER) error("Illegal rhs to buffer range lvalue.\n");
        buffer_t *src = v->u.buf, *old = owner->u.buf;
        int n = int(src->size);
        if (n == to - from) {
            // memmove is needed because the right side may be the same buffer and overlap the
            // target.
            memmove(old->item + from, src->item, size_t(n));
            break;
        }
        buffer_t *r = allocate_buffer(from + n + tail);
        memcpy(r->item, old->item, size_t(from));
        memcpy(r->item + from, src->item, size_t(n));
        memcpy(r->item + from + n, old->item + to, size_t(tail));
        owner->u.buf = r;
        free_buffer(old);
        break;
    }
    default:
        error("Range lvalue on illegal type\n");
    }
}

// Stores integer c into the byte lvalue.
static void assign_byte(int32_t c) {
    // Only the low eight bits are kept: 321 stores 65, and 256 becomes 0.
    unsigned char b = static_cast<unsigned char>(c);
    // Subtype 0 marks a byte inside a string, where a zero would cut the text short. Subtype 1
    // marks a buffer byte, which may be zero.
    if (b == 0 && global_lvalue_byte.subtype == 0) error("Strings cannot contain 0 bytes.\n");
    *global_lvalue_byte.u.lvalue_byte = b;
}

// Takes over v's reference when it succeeds. A plain slot receives the value by move, a range
// copies the contents and then frees v, and a byte needs no free because an integer owns nothing.
void assign_through_lvalue(svalue_t *dest, svalue_t *v) {
    switch (dest->type) {
    case T_LVALUE_BYTE:
        if (v->type != T_INT) error("Illegal rhs to char lvalue\n");
        assign_byte(v->u.number);
        return;
    case T_LVALUE_RANGE:
        assign_range(v);
        free_svalue(v, "range rhs");
        return;
    default: {
        // The old value is released last, when dest already holds its new one.
        svalue_t old = *dest;
        *dest = *v;
        free_svalue(&old, "assign");
        return;
    }
    }
}

// Stores a copy of the value on top through dest; the value stays.
static void assign_top(svalue_t *dest) {
    switch (dest->type) {
    case T_LVALUE_BYTE:
        if (sp->type != T_INT) error("Illegal rhs to char lvalue\n");
        assign_byte(sp->u.number);
        return;
    case T_LVALUE_RANGE:
        assign_range(sp);
        return;
    default:
        assign_svalue(dest, sp);
        return;
    }
}

void f_assign() {
    svalue_t *dest = sp->u.lvalue;
    // The lvalue entry owns nothing, so it is just dropped. The value beneath it remains as the
    // result of the assignment expression.
    sp--;
    assign_top(dest);
    // Must follow the store, since dest may point into the held container.
    release_lvalue_hold();
}

void f_void_assign() {
    svalue_t *dest = sp->u.lvalue;
    sp--;
    // A T_INVALID value is not stored: both entries go and the target keeps what it had.
    if (sp->type == T_INVALID) {
        sp--;
    } else if (dest->type == T_LVALUE_BYTE || dest->type == T_LVALUE_RANGE) {
        // The value stays on the stack while it is stored, so an error
        // on the way releases it.
        assign_top(dest);
        pop_stack();
    } else {
        // A plain slot takes the stack's value by move, which saves counting a reference up and
        // down again.
        svalue_t old = *dest;
        *dest = *sp--;
        free_svalue(&old, "assign");
    }
    release_lvalue_hold();
}

// Pops the lvalue and the right-hand value after a compound assignment to
// a plain slot; with leave_result a copy of the target's new value stays.
static void finish_op_eq(svalue_t *target, bool leave_result) {
    sp--;
    free_svalue(sp, "op_eq rhs");
    if (leave_result) assign_svalue_no_free(sp, target);
    else sp--;
    release_lvalue_hold();
}

// Finishes a compound assignment through a byte lvalue.
static void finish_byte_op_eq(bool leave_result) {
    // The entries are an lvalue and an integer, so neither needs freeing.
    sp -= 2;
    // The result is the stored byte, not the full sum: adding 10 to a buffer byte of 250 leaves 4.
    if (leave_result) push_number(*global_lvalue_byte.u.lvalue_byte);
    release_lvalue_hold();
}

// The lvalue is on top and the right-hand value below it, the reverse of the operand order in
// f_add. The target's type picks the case, and a number target keeps its type.
void f_add_eq(bool leave_result) {
    svalue_t *target = sp->u.lvalue, *rhs = sp - 1;
    char num[NUMBER_TEXT_MAX];
    switch (target->type) {
    case T_INT:
        if (rhs->type == T_INT) {
            target->u.number = lpc_add(target->u.number, rhs->u.number);
            target->subtype = 0;
        } else if (rhs->type == T_FLOAT) {
            // An integer target stays an integer: 5 += 2.7 stores 7, whereas f_add would give a
            // float.
            put_int(target, float_to_int(double(target->u.number) + double(rhs->u.real)));
        } else {
            error("Left hand side of += is a number (or zero); right side is not a number.\n");
        }
        break;
    case T_FLOAT:
        if (!is_number(rhs)) error("Left hand side of += is a number (or zero); right side is not a number.\n");
        put_real(target, double(target->u.real) + number_value(rhs));
        break;
    case T_STRING:
        if (rhs->type == T_STRING) {
            // For s += s both the variable and the stack hold the string, so append_to_string
            // copies rather than growing the text it is reading.
            append_to_string(target, rhs->u.string, str_len(rhs));
        } else if (is_number(rhs)) {
            int n = number_text(rhs, num);
            append_to_string(target, num, size_t(n));
        } else {
            bad_argument(rhs, T_INT | T_STRING | T_FLOAT, 2, F_ADD_EQ);
        }
        break;
    case T_ARRAY: {
        if (rhs->type != T_ARRAY) bad_argument(rhs, T_ARRAY, 2, F_ADD_EQ);
        // add_array consumes the target's and the stack's references.
        target->u.arr = add_array(target->u.arr, rhs->u.arr);
        // Neither entry is freed: the lvalue owns nothing, and the right side's reference has been
        // consumed.
        sp -= 2;
        if (leave_result) push_array(target->u.arr);
        release_lvalue_hold();
        return;
    }
    case T_MAPPING:
        if (rhs->type != T_MAPPING) bad_argument(rhs, T_MAPPING, 2, F_ADD_EQ);
        // The target mapping itself grows, so other holders of it see the new entries. A buffer
        // target, by contrast, is replaced by a new buffer.
        absorb_mapping(target->u.map, rhs->u.map);
        break;
    case T_BUFFER: {
        if (rhs->type != T_BUFFER) bad_argument(rhs, T_BUFFER, 2, F_ADD_EQ);
        buffer_t *r = concat_buffers(target->u.buf, rhs->u.buf);
        free_buffer(target->u.buf);
        target->u.buf = r;
        break;
    }
    case T_LVALUE_BYTE: {
        if (rhs->type != T_INT) error("Bad right type to += of char lvalue.\n");
        assign_byte(*global_lvalue_byte.u.lvalue_byte + rhs->u.number);
        finish_byte_op_eq(leave_result);
        return;
    }
    default:
        bad_arg(1, F_ADD_EQ);
    }
    finish_op_eq(target, leave_result);
}

// Integer result of an operator on two integers (the divisor checked).
static int32_t integer_op(int instr, int32_t a, int32_t b) {
    switch (instr) {
    case F_SUB_EQ: return lpc_sub(a, b);
    case F_MULT_EQ: return lpc_mul(a, b);
    case F_DIV_EQ: return lpc_div(a, b);
    case F_MOD_EQ: return lpc_mod(a, b);
    case F_AND_EQ: return a & b;
    case F_OR_EQ: return a | b;
    case F_XOR_EQ: return a ^ b;
    case F_LSH_EQ: return lpc_lsh(a, b);
    default: return lpc_rsh(a, b);
    }
}

// Float result of "-", "*" or "/".
static double real_op(int instr, double a, double b) {
    switch (instr) {
    case F_SUB_EQ: return a - b;
    case F_MULT_EQ: return a * b;
    default: return a / b;
    }
}

// The integer-only compound assignments: "%=" and the bitwise ones.
static void integer_op_eq(int instr, svalue_t *target, svalue_t *rhs) {
    const char *name = get_f_name(instr);
    if (target->type != T_INT) error("Bad left type to %s\n", name);
    if (rhs->type != T_INT) error("Bad right type to %s\n", name);
    // integer_op does not check its divisor, so zero has to be caught here.
    if (instr == F_MOD_EQ && rhs->u.number == 0) error("Modulo by 0\n");
    target->u.number = integer_op(instr, target->u.number, rhs->u.number);
    target->subtype = 0;
}

// Unlike f_add_eq, a result is left on the stack in all cases. "%=" and the bitwise operators go
// to integer_op_eq; "-=", "*=" and "/=" also take floats, and arrays or mappings where the
// operator allows them.
void f_op_eq(int instr) {
    svalue_t *target = sp->u.lvalue, *rhs = sp - 1;
    if (instr != F_SUB_EQ && instr != F_MULT_EQ && instr != F_DIV_EQ) {
        integer_op_eq(instr, target, rhs);
        finish_op_eq(target, true);
        return;
    }
    if (instr == F_SUB_EQ) {
        if (!(target->type & (T_INT | T_FLOAT | T_ARRAY))) error("Bad left type to -=\n");
        if (!(rhs->type & (T_INT | T_FLOAT | T_ARRAY))) error("Bad right type to -=\n");
        // The two tests differ when exactly one side is an array. After this check both are arrays
        // or both are numbers.
        if ((target->type == T_ARRAY) != (rhs->type == T_ARRAY)) error("Arguments to -= do not match in type.\n");
        if (target->type == T_ARRAY) {
            // Both references are consumed, so the entries are dropped unfreed, and push_array
            // adds the reference that the result needs.
            target->u.arr = subtract_array(target->u.arr, rhs->u.arr);
            sp -= 2;
            push_array(target->u.arr);
            release_lvalue_hold();
            return;
        }
    } else if (instr == F_MULT_EQ) {
        constexpr int ok = T_INT | T_FLOAT | T_MAPPING;
        if (!(target->type & ok)) error(rhs->type & ok ? "Bad left type to *=\n" : "Bad right type to *=\n");
        // A mapping can be combined only with another mapping, never with a number.
        if (!(rhs->type & ok) || (target->type == T_MAPPING) != (rhs->type == T_MAPPING))
            error("Bad right type to *=\n");
        if (target->type == T_MAPPING) {
            // With 0 as the last argument the target mapping is changed in place, so the right
            // side is all that finish_op_eq has to free.
            compose_mapping(target->u.map, rhs->u.map, 0);
            finish_op_eq(target, true);
            return;
        }
    } else {
        if (!is_number(target)) error(is_number(rhs) ? "Bad left type to /=\n" : "Bad right type to /=\n");
        if (!is_number(rhs)) error("Bad right type to /=\n");
        bool integer_target = target->type == T_INT;
        // The zero test depends on the divisor's type. In the messages the first letter stands for
        // the target and the second for the divisor, n for an integer and r for a float.
        if (rhs->type == T_INT ? rhs->u.number == 0 : rhs->u.real == 0.0f) {
            if (integer_target) error(rhs->type == T_INT ? "Division by 0nn\n" : "Division by 0nr\n");
            error(rhs->type == T_INT ? "Division by 0rn\n" : "Division by 0rr\n");
        }
    }
    // Numbers: integers stay integers; an integer target with a float right
    // side takes the truncated result and the float form is left.
    if (target->type == T_INT && rhs->type == T_INT) {
        target->u.number = integer_op(instr, target->u.number, rhs->u.number);
        target->subtype = 0;
        finish_op_eq(target, true);
        return;
    }
    double r = real_op(instr, number_value(target), number_value(rhs));
    // For an integer 7 divided by 2.0, r is 3.5: the target gets the integer 3 and the expression
    // yields the float 3.0.
    if (target->type == T_INT) {
        int32_t n = float_to_int(r);
        put_int(target, n);
        sp--;
        put_real(sp, double(n));
        release_lvalue_hold();
        return;
    }
    put_real(target, r);
    finish_op_eq(target, true);
}

// The plain forms leave nothing on the stack, the prefix forms leave the new value and the postfix
// forms the old one.
void f_inc_dec(int instr) {
    svalue_t *target = sp->u.lvalue;
    bool inc = instr == F_INC || instr == F_PRE_INC || instr == F_POST_INC;
    bool pre = instr == F_PRE_INC || instr == F_PRE_DEC;
    bool post = instr == F_POST_INC || instr == F_POST_DEC;
    int delta = inc ? 1 : -1;
    svalue_t before;
    switch (target->type) {
    case T_INT:
        before = make_int_svalue(target->u.number);
        target->u.number = lpc_add(target->u.number, delta);
        target->subtype = 0;
        break;
    case T_FLOAT:
        before = *target;
        target->u.real += float(delta);
        break;
    case T_LVALUE_BYTE: {
        unsigned char old = *global_lvalue_byte.u.lvalue_byte;
        // The byte wraps in a buffer: 255 plus 1 stores 0. In a string the same step raises the
        // error for zero bytes.
        assign_byte(old + delta);
        before = make_int_svalue(old);
        break;
    }
    default:
        error(inc ? "++ of non-numeric argument\n" : "-- of non-numeric argument\n");
    }
    if (pre) {
        *sp = target->type == T_LVALUE_BYTE ? make_int_svalue(*global_lvalue_byte.u.lvalue_byte) : *target;
    } else if (post) {
        *sp = before;
    } else {
        sp--;
    }
    // Released only after a prefix result has been read through target, which may lie in the held
    // container.
    release_lvalue_hold();
}

// ---- Indexing ----

// A destructed object read out of a container reads as 0, and the slot
// holding it becomes 0.
static inline void check_destructed(svalue_t *v) {
    if (v->type == T_OBJECT && (v->u.ob->flags & O_DESTRUCTED)) {
        free_object(v->u.ob, "F_INDEX");
        *v = const0;
    }
}

[[noreturn]] static void bad_index_type(const svalue_t *v) {
    if (v->type == T_INT && v->u.number == 0) error("Value being indexed is zero.\n");
    error("Cannot index value of type '%s'.\n", type_name(v->type));
}

// Replaces index and container by a copy of element e.
static inline void index_result(svalue_t *e) {
    check_destructed(e);
    svalue_t r;
    // The element lives inside the container, so it must be copied with its own reference before
    // the container is popped.
    assign_svalue_no_free(&r, e);
    pop_stack();
    free_svalue(sp, "index");
    *sp = r;
}

// Replaces index and container by integer n.
static inline void index_int_result(int32_t n) {
    pop_stack();
    // The index beneath the container was checked to be an integer, so its slot can be overwritten
    // without a free.
    put_int(sp, n);
}

// The container is on top and the index below it. Each case checks type and bounds before touching
// the stack, so an error leaves both operands in place.
void f_index() {
    svalue_t *v = sp, *i = sp - 1;
    switch (v->type) {
    case T_ARRAY: {
        if (i->type != T_INT) error("Array indexes must be integers.\n");
        int n = i->u.number;
        if (n < 0) error("Array index must be positive or zero.\n");
        if (n >= v->u.arr->size) error("Array index out of bounds.\n");
        index_result(&v->u.arr->item[n]);
        return;
    }
    case T_STRING: {
        if (i->type != T_INT) error("String indexes must be integers.\n");
        int n = i->u.number;
        // An index equal to the length is accepted and reads the terminating zero: position 3 of
        // "abc" gives 0. The negative test comes first because the cast would turn -1 into a huge
        // number.
        if (n < 0 || size_t(n) > str_len(v)) error("String index out of bounds.\n");
        // The cast keeps bytes above 127 from reading as negative numbers.
        index_int_result(static_cast<unsigned char>(v->u.string[n]));
        return;
    }
    case T_MAPPING: {
        // An absent key gives the constant undefined zero, never an object.
        index_result(const_cast<svalue_t *>(find_in_mapping(v->u.map, i)));
        return;
    }
    case T_BUFFER: {
        if (i->type != T_INT) error("Buffer indexes must be integers.\n");
        int n = i->u.number;
        if (n < 0 || uint32_t(n) >= v->u.buf->size) error("Buffer index out of bounds.\n");
        index_int_result(v->u.buf->item[n]);
        return;
    }
    default:
        bad_index_type(v);
    }
}

// Counts from the end, so 1 is the last element: index 2 in an array of 5 reads item[3]. Mappings
// have no end to count from and are rejected.
void f_rindex() {
    svalue_t *v = sp, *i = sp - 1;
    switch (v->type) {
    case T_ARRAY: {
        if (i->type != T_INT) error("Indexing an array with an illegal type\n");
        int size = v->u.arr->size, n = i->u.number;
        if (n < 1 || n > size) error("Array index out of bounds.\n");
        index_result(&v->u.arr->item[size - n]);
        return;
    }
    case T_STRING: {
        if (i->type != T_INT) error("Indexing a string with an illegal type.\n");
        int len = int(str_len(v)), n = i->u.number;
        // Zero is allowed for strings only, where it reads the terminating zero; arrays and
        // buffers start at 1.
        if (n < 0 || n > len) error("String index out of bounds.\n");
        index_int_result(static_cast<unsigned char>(v->u.string[len - n]));
        return;
    }
    case T_BUFFER: {
        if (i->type != T_INT) error("Indexing a buffer with an illegal type.\n");
        int size = int(v->u.buf->size), n = i->u.number;
        if (n < 1 || n > size) error("Buffer index out of bounds.\n");
        index_int_result(v->u.buf->item[size - n]);
        return;
    }
    default:
        bad_index_type(v);
    }
}

// Replaces index and container by an lvalue to slot `target`. The top
// entry (an lvalue, or a container now kept by lvalue_hold) owns nothing.
static inline void lvalue_result(svalue_t *target) {
    sp--;
    // The index may be a mapping key such as a string, so it is freed, and only after the lookup
    // has used it.
    free_svalue(sp, "index");
    sp->type = T_LVALUE;
    sp->subtype = 0;
    sp->u.lvalue = target;
}

// Position for index i (counted from the end when reverse) in a value of
// `size` items, or -1 when outside 0..size-1.
static inline int lvalue_position(int i, int size, bool reverse) {
    // 64-bit arithmetic keeps size - i from overflowing for a very negative i. With size 5 and
    // reverse, 2 gives position 3, while 0 gives 5 and so -1.
    int64_t n = reverse ? int64_t(size) - i : i;
    return (n < 0 || n >= size) ? -1 : int(n);
}

// The container is reached through an lvalue when it sits in a variable or another slot, and is
// otherwise a temporary on the stack. A temporary must move to lvalue_hold, or the returned
// pointer would outlive it.
void f_index_lvalue(bool reverse) {
    svalue_t *i = sp - 1;
    bool from_lvalue = sp->type == T_LVALUE;
    svalue_t *v = from_lvalue ? sp->u.lvalue : sp;
    if (v->type == T_MAPPING) {
        // A missing key gets an entry, so that there is a slot to assign to. reverse plays no part
        // for a mapping.
        svalue_t *slot = find_for_insert(v->u.map, i, 0);
        if (!from_lvalue) hold_container(v);
        lvalue_result(slot);
        return;
    }
    if (!(v->type & (T_ARRAY | T_STRING | T_BUFFER))) bad_index_type(v);
    if (i->type != T_INT) error("Illegal type of index\n");
    int n = i->u.number;
    switch (v->type) {
    case T_ARRAY: {
        int pos = lvalue_position(n, v->u.arr->size, reverse);
        if (pos < 0) error(from_lvalue ? "Array index out of bounds\n" : "Array index out of bounds.\n");
        array_t *a = v->u.arr;
        // Done only after the bounds check, so a failing index leaves the array's reference on the
        // stack for the error to release.
        if (!from_lvalue) hold_container(v);
        lvalue_result(&a->item[pos]);
        return;
    }
    case T_STRING: {
        if (!from_lvalue) error("Illegal to make char lvalue from assigned string\n");
        int pos = lvalue_position(n, int(str_len(v)), reverse);
        if (pos < 0) error("Index out of bounds in string index lvalue.\n");
        // The string must belong to this slot alone before a byte is changed, or other holders
        // would see the change. It comes before the address is taken because unlinking may replace
        // the string.
        unlink_string_svalue(v);
        global_lvalue_byte.subtype = 0;
        global_lvalue_byte.u.lvalue_byte = reinterpret_cast<unsigned char *>(v->u.string) + pos;
        lvalue_result(&global_lvalue_byte);
        return;
    }
    default: {
        int pos = lvalue_position(n, int(v->u.buf->size), reverse);
        if (pos < 0) error("Buffer index out of bounds.\n");
        buffer_t *b = v->u.buf;
        if (!from_lvalue) hold_container(v);
        // Marks the byte as part of a buffer, which lets assign_byte store zero there. The buffer
        // is not unlinked, so others sharing it see the write.
        global_lvalue_byte.subtype = 1;
        global_lvalue_byte.u.lvalue_byte = b->item + pos;
        lvalue_result(&global_lvalue_byte);
        return;
    }
    }
}

// Checks a class value on top for member m and returns the member slot.
static svalue_t *member_slot(int m) {
    if (sp->type != T_CLASS) error("Tried to take a member of something that isn't a class.\n");
    if (m >= sp->u.arr->size) error("Class has no corresponding member.\n");
    return &sp->u.arr->item[m];
}

void f_member(int m) {
    svalue_t *slot = member_slot(m);
    check_destructed(slot);
    svalue_t r;
    // The member is copied with its own reference before the class holding it is freed.
    assign_svalue_no_free(&r, slot);
    free_svalue(sp, "F_MEMBER");
    *sp = r;
}

void f_member_lvalue(int m) {
    svalue_t *slot = member_slot(m);
    // The class moves into lvalue_hold, which keeps the member slot valid until the assignment is
    // done. Its stack entry is then overwritten, not freed.
    hold_container(sp);
    sp->type = T_LVALUE;
    sp->subtype = 0;
    sp->u.lvalue = slot;
}

// ---- Ranges ----

// New string (count 1) of characters from..to of s (to < len), or the
// empty constant string.
static void string_range_result(svalue_t *r, const svalue_t *s, int from, int to) {
    int len = int(str_len(s));
    if (from < 0) from = 0;
    if (to >= len) to = len - 1;
    if (to < from || from >= len) {
        r->type = T_STRING;
        r->subtype = STRING_CONSTANT;
        r->u.const_string = "";
        return;
    }
    put_malloced_string(r, int_string_copy_n(s->u.string + from, size_t(to - from + 1)));
}

static void buffer_range_result(svalue_t *r, const buffer_t *b, int from, int to) {
    int size = int(b->size);
    if (from < 0) from = 0;
    if (to >= size) to = size - 1;
    r->type = T_BUFFER;
    r->subtype = 0;
    if (to < from || from >= size) {
        // A selection with no bytes uses null_buffer() in place of a new allocation.
        r->u.buf = null_buffer();
        return;
    }
    r->u.buf = allocate_buffer(to - from + 1);
    memcpy(r->u.buf->item, b->item + from, size_t(to - from + 1));
}

// A range bound counted from the end can lie beyond what an int holds;
// anything outside -1..n selects nothing there, so it is cut to that.
static int range_bound(int64_t i, int n) { return i < -1 ? -1 : i > n ? n : int(i); }

// Replaces the range operands (count of them, the value on top and
// integers below it) by r.
static void range_result(int operands, svalue_t r) {
    free_svalue(sp, "range");
    // The bounds are integers and need no free. With three operands sp drops by two, to the slot
    // that held the start.
    sp -= operands - 1;
    *sp = r;
}

// In the instruction names a first R counts the start from the end, a second R does the same for
// the end, and E means no end operand. For F_RR_RANGE with 3 and 1 on five elements, from is 5 - 3
// = 2 and to is 5 - 1 = 4, the last three.
void f_range(int instr) {
    bool open = instr == F_NE_RANGE || instr == F_RE_RANGE;
    svalue_t *v = sp;
    svalue_t *start = open ? sp - 1 : sp - 2;
    if (start->type != T_INT) error("Start of range [ .. ] interval must be a number.\n");
    if (!open && (sp - 1)->type != T_INT) error("End of range [ .. ] interval must be a number.\n");
    if (!(v->type & (T_STRING | T_ARRAY | T_BUFFER))) error("Bad argument to [ .. ] range operator.\n");
    int n = indexed_size(v);
    // The bounds are computed in 64 bits because n minus a very negative operand does not fit an
    // int.
    int64_t from64 = start->u.number;
    int64_t to64 = open ? n - 1 : (sp - 1)->u.number;
    if (instr == F_RN_RANGE || instr == F_RR_RANGE || instr == F_RE_RANGE) from64 = n - from64;
    if (instr == F_RR_RANGE || instr == F_NR_RANGE) to64 = n - to64;
    int from = range_bound(from64, n), to = range_bound(to64, n);
    int operands = open ? 2 : 3;
    svalue_t r;
    switch (v->type) {
    case T_STRING:
        string_range_result(&r, v, from, to);
        break;
    case T_BUFFER:
        buffer_range_result(&r, v->u.buf, from, to);
        break;
    default: {
        array_t *a = v->u.arr;
        // slice_array takes over the array's reference, so the entry is dropped here without the
        // free that range_result would do.
        sp -= operands - 1;
        r.type = T_ARRAY;
        r.subtype = 0;
        r.u.arr = slice_array(a, from, to);
        *sp = r;
        return;
    }
    }
    range_result(operands, r);
}

// Accepts a container only through an lvalue, so the owner outlives the stack entries and no hold
// is needed. The bounds are checked strictly here, not cut to size as in f_range.
void f_range_lvalue(int instr) {
    if (sp->type != T_LVALUE || !(sp->u.lvalue->type & (T_ARRAY | T_STRING | T_BUFFER)))
        error("Range lvalue on illegal type\n");
    svalue_t *owner = sp->u.lvalue;
    // assign_range may write straight into the characters, so the string must not be shared.
    if (owner->type == T_STRING) unlink_string_svalue(owner);
    int n = indexed_size(owner);
    svalue_t *start = sp - 2, *end = sp - 1;
    if (end->type != T_INT) error("Illegal 2nd index type to range lvalue\n");
    int64_t to = end->u.number;
    if (instr == F_RR_RANGE_LVALUE || instr == F_NR_RANGE_LVALUE) to = n - to;
    // An end of -1 is allowed for an empty range at the front: 0..-1 inserts before the first
    // element. With five elements, 5..4 likewise appends at the end.
    if (to < -1 || to >= n) error("The 2nd index to range lvalue must be >= -1 and < sizeof(indexed value)\n");
    if (start->type != T_INT) error("Illegal 1st index type to range lvalue\n");
    int64_t from = start->u.number;
    if (instr == F_RN_RANGE_LVALUE || instr == F_RR_RANGE_LVALUE) from = n - from;
    if (from < 0 || from > n) error("The 1st index to range lvalue must be >= 0 and <= sizeof(indexed value)\n");
    global_lvalue_range.index1 = int(from);
    // The inclusive end becomes an exclusive one, so the covered length is index2 - index1.
    global_lvalue_range.index2 = int(to + 1);
    global_lvalue_range.size = n;
    // This is a bare pointer, so the owning slot must stay where it is until the assignment has
    // run.
    global_lvalue_range.owner = owner;
    // Both bounds are integers and the top entry is an lvalue, so nothing has to be freed.
    sp -= 2;
    sp->type = T_LVALUE;
    sp->subtype = 0;
    sp->u.lvalue = &global_lvalue_range_sv;
}
