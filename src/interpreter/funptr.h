// Function pointers: the counted record in its four kinds (efun, local
// function, simulated efun, functional), the "(::)" instruction that makes
// them, calls through a fake frame with the bound arguments first, release
// and the printed form.
#pragma once
#include <cstdint>
#include <string>

#include "interpreter/opcodes.h"
#include "values/svalue.h"

struct array_t;
struct object_t;
struct program_t;

// Bits that functionp() adds to a pointer's kind.
enum : int {
    FP_HAS_ARGUMENTS = 0x10,
    FP_OWNER_DESTED = 0x20,
};

// Fields of a functional: the body is code of `prog`, run with the offsets
// that were current when the pointer was made.
struct functional_t {
    uint8_t num_args;    // parameters, the bound arguments included
    uint8_t num_locals;  // further locals (anonymous functions)
    uint32_t offset;     // start of the body in prog->code
    program_t *prog;     // its functional_ref_count counts this pointer
    int32_t function_index_offset;
    int32_t variable_index_offset;
};

struct funptr_t {
    uint32_t ref;
    uint16_t kind;    // FP_* kind in FP_KIND_MASK, plus FP_NOT_BINDABLE
    object_t *owner;  // one reference
    array_t *args;    // bound arguments (one reference), or null
    // For local pointers and functionals that use globals or local
    // functions: the owner's program when the pointer was made (one
    // reference), so that a call after replace_program is refused. Else null.
    program_t *owner_prog;
    union {
        uint16_t efun_token;   // FP_EFUN
        uint16_t simul_index;  // FP_SIMUL
        uint16_t local_slot;   // FP_LOCAL: runtime slot in owner_prog
        functional_t functional;
    } f;
};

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
void dealloc_funp(funptr_t *fp);

// Drops one reference to fp; at zero frees it.
inline void free_funp(funptr_t *fp) {
    if (--fp->ref == 0) dealloc_funp(fp);
}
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
