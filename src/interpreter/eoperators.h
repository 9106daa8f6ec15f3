// Operators, indexing, ranges and lvalues of the evaluator. Each works on
// the operands at the top of the value stack and leaves its result there.
#pragma once
#include "values/svalue.h"

// Target record of a byte lvalue: u.lvalue_byte is the byte, subtype is 1
// for a byte of a buffer and 0 for a byte of a string.
extern svalue_t global_lvalue_byte;
// Target record of a range lvalue and the range it designates.
struct lvalue_range_t {
    int index1;       // first position
    int index2;       // one past the last position
    int size;         // size of the indexed value when the lvalue was made
    svalue_t *owner;  // the slot that holds the array, string or buffer
};
extern lvalue_range_t global_lvalue_range;
extern svalue_t global_lvalue_range_sv;

// An element or member lvalue into a value that only the stack held keeps
// that value here until the assignment through it has finished.
extern svalue_t lvalue_hold;
void free_lvalue_hold();
inline void release_lvalue_hold() {
    if (lvalue_hold.type != T_INT) free_lvalue_hold();
}

// Equality of two values (both stay owned by the caller).
bool is_equal(const svalue_t *a, const svalue_t *b);
// Ordering of the two values at the top of the stack for operator `instr`:
// negative, zero or positive; raises the operator's bad-argument errors.
int compare_top(int instr);

// Binary operators: the left operand below the right one on the stack.
void f_add();
void f_subtract();
void f_multiply();
void f_divide();
void f_mod();
void f_and();
void f_or();
void f_xor();
void f_lsh();
void f_rsh();
void f_eq();
void f_ne();
// "<", "<=", ">", ">=" by opcode.
void f_compare(int instr);
// Unary operators.
void f_not();
void f_negate();
void f_compl();

// Assignments: the value below the lvalue. The result-producing forms leave
// the target's new value; the void forms leave nothing.
void f_assign();
void f_void_assign();
void f_add_eq(bool leave_result);
// "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=" by opcode.
void f_op_eq(int instr);
// "inc(x)", "dec(x)", "++x", "x++", "--x", "x--" by opcode.
void f_inc_dec(int instr);

// Indexing: the index below the container (or lvalue).
void f_index();
void f_rindex();
void f_index_lvalue(bool reverse);
void f_member(int m);
void f_member_lvalue(int m);
// Ranges by opcode: start, end and the value (or lvalue) on top.
void f_range(int instr);
void f_range_lvalue(int instr);

// Stores `v` (moved, owned by the caller before) through the lvalue target
// `dest`: plain slot, byte or range.
void assign_through_lvalue(svalue_t *dest, svalue_t *v);
