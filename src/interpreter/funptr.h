// Function pointers in the evaluator: the "(::)" instruction that makes
// them, calls through a fake frame with the bound arguments first, and the
// printed form. The record itself is values/funptr.h.
#pragma once
#include <cstdint>
#include <string>

#include "bytecode/opcodes.h"
#include "values/funptr.h"
#include "values/svalue.h"

struct array_t;
struct object_t;
struct program_t;

// Constructors; the owner is current_object (one reference is added). The
// bound arguments are taken only when *args is an array, with a reference
// of their own: the caller still releases *args.
funptr_t *make_efun_funp(int token, const svalue_t *args);
funptr_t *make_lfun_funp(int slot, const svalue_t *args);
funptr_t *make_simul_funp(int index, const svalue_t *args);
// A functional whose body starts at `offset` in current_prog; `flag` is 0
// or FP_NOT_BINDABLE.
funptr_t *make_functional_funp(int num_args, int num_locals, int offset, const svalue_t *args, int flag);

// The "(::)" instruction: `operands` is the code after the opcode. Pushes
// the new pointer (popping the bound-argument value below it for the kinds
// that have one) and returns the code after the operands and any body.
const unsigned char *function_constructor(const unsigned char *operands);

// Frees a function pointer whose count reached zero: the owner, the bound
// arguments, the functional's hold on its program and the record.
// Installed as value_hooks.dealloc_funp.
void dealloc_funp(funptr_t *fp);

// Pushes fp, adding a reference.
void push_funp(funptr_t *fp);
// Pushes fp, taking over the caller's reference.
void push_refed_funp(funptr_t *fp);

// Calls fp with the n values on top of the stack as arguments; they are
// consumed. The result is left in apply_ret_value and a pointer to it is
// returned (valid until the next apply). The caller keeps its reference to
// fp for the whole call.
svalue_t *call_function_pointer(funptr_t *fp, int num_arg);
// The same inside its own error context: after an error (already reported)
// the arguments are gone and the result is null.
svalue_t *safe_call_function_pointer(funptr_t *fp, int num_arg);

// Appends the printed form "(: name, bound... :)" to out; each bound
// argument is printed with print_value.
void funptr_to_string(const funptr_t *fp, std::string *out, void (*print_value)(const svalue_t *, std::string *));
