// Pushes onto and pops off the evaluator's value stack. The checking
// pushes raise "stack overflow\n" before touching the stack; the others rely
// on the reserve slots above end_of_stack.
#pragma once
#include <cstring>

#include "core/check.h"
#include "interpreter/stack.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/mapping.h"
#include "values/object.h"
#include "values/stralloc.h"
#include "values/svalue.h"

// Fills the next slot with a value of the given type and no payload bits.
inline svalue_t *push_slot(uint16_t type, uint16_t subtype) {
    ++sp;
    ORVEX_ASSERT(sp < end_of_stack + STACK_RESERVE);
    sp->type = type;
    sp->subtype = subtype;
    sp->u.raw = 0;
    return sp;
}

inline void push_number(int32_t n) {
    check_stack_room(1);
    push_slot(T_INT, 0)->u.number = n;
}

// The value kept is narrowed to single precision.
inline void push_real(double d) {
    check_stack_room(1);
    push_slot(T_FLOAT, 0)->u.real = static_cast<float>(d);
}

inline void push_undefined() {
    check_stack_room(1);
    *++sp = const0u;
}

// Adds one reference to ob.
inline void push_object(object_t *ob) {
    check_stack_room(1);
    ob->ref++;
    push_slot(T_OBJECT, 0)->u.ob = ob;
}

// s is owned by something else and must outlive the stack slot.
inline void push_constant_string(const char *s) {
    check_stack_room(1);
    push_slot(T_STRING, STRING_CONSTANT)->u.const_string = s;
}

// Pushes a new malloced copy of s, cut to the maximum string length.
inline void copy_and_push_string(const char *s) {
    check_stack_room(1);
    char *copy = int_string_copy(s);
    push_slot(T_STRING, STRING_MALLOCED)->u.string = copy;
}

// Pushes the shared string for s with one reference added.
inline void share_and_push_string(const char *s) {
    check_stack_room(1);
    char *shared = make_shared_string(s);
    push_slot(T_STRING, STRING_SHARED)->u.string = shared;
}

// s is already shared; adds one reference.
inline void push_shared_string(char *s) { push_slot(T_STRING, STRING_SHARED)->u.string = ref_string(s); }

// Takes over the caller's reference to malloced string s.
inline void push_malloced_string(char *s) { push_slot(T_STRING, STRING_MALLOCED)->u.string = s; }

// The push_<kind> forms add one reference; push_refed_<kind> take over the
// caller's reference.
inline void push_array(array_t *a) {
    a->ref++;
    push_slot(T_ARRAY, 0)->u.arr = a;
}
inline void push_refed_array(array_t *a) { push_slot(T_ARRAY, 0)->u.arr = a; }
inline void push_mapping(mapping_t *m) {
    m->ref++;
    push_slot(T_MAPPING, 0)->u.map = m;
}
inline void push_refed_mapping(mapping_t *m) { push_slot(T_MAPPING, 0)->u.map = m; }
inline void push_buffer(buffer_t *b) {
    b->ref++;
    push_slot(T_BUFFER, 0)->u.buf = b;
}
inline void push_refed_buffer(buffer_t *b) { push_slot(T_BUFFER, 0)->u.buf = b; }
inline void push_class(array_t *c) {
    c->ref++;
    push_slot(T_CLASS, 0)->u.arr = c;
}
inline void push_refed_class(array_t *c) { push_slot(T_CLASS, 0)->u.arr = c; }

// Pushes a copy of v, adding a reference to what it points to.
inline void push_copy(const svalue_t *v) {
    check_stack_room(1);
    assign_svalue_no_free(sp + 1, v);
    sp++;
}

// Pushes copies of the n values at v, in order, adding a reference to each.
inline void push_some_svalues(const svalue_t *v, int n) {
    check_stack_room(n);
    copy_some_svalues(sp + 1, v, n);
    sp += n;
}

// Moves the n values at v onto the stack; ownership goes with them.
inline void transfer_push_some_svalues(const svalue_t *v, int n) {
    check_stack_room(n);
    if (n > 0) memcpy(static_cast<void *>(sp + 1), v, sizeof(svalue_t) * n);
    sp += n;
}

inline void pop_stack() {
    ORVEX_ASSERT(sp >= start_of_stack);
    free_svalue(sp, "pop_stack");
    sp--;
}

inline void pop_2_elems() {
    pop_stack();
    pop_stack();
}

inline void pop_3_elems() {
    pop_stack();
    pop_stack();
    pop_stack();
}

inline void pop_n_elems(int n) {
    while (n-- > 0) pop_stack();
}
