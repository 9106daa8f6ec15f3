// The function pointer value: the counted record in its four kinds (efun,
// local function, simulated efun, functional) and its release. Making and
// calling pointers is the evaluator's work.
#pragma once
#include <cstdint>

#include "core/check.h"
#include "values/svalue.h"
#include "values/value_hooks.h"

struct array_t;
struct object_t;
struct program_t;

// Kinds of pointer; the function-pointer constructor instruction carries
// the same codes.
enum : uint8_t {
    FP_LOCAL = 2,
    FP_EFUN = 3,
    FP_SIMUL = 4,
    FP_FUNCTIONAL = 5,
    FP_ANONYMOUS = 8,
    FP_NOT_BINDABLE = 0x40,
    FP_KIND_MASK = 0x0F,
};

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

// Drops one reference to fp; at zero frees it through value_hooks.
inline void free_funp(funptr_t *fp) {
    ORVEX_ASSERT(fp->ref > 0);
    if (--fp->ref == 0) value_hooks.dealloc_funp(fp);
}
