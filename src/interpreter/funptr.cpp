// Function pointers: making them (the "(::)" instruction and the
// constructors), calling them through a fake frame owned by the pointer's
// owner, releasing them and printing them.
#include "interpreter/funptr.h"

#include <cstring>

#include "bytecode/bytecode.h"
#include "bytecode/instrs.h"
#include "bytecode/program.h"
#include "core/error.h"
#include "core/xalloc.h"
#include "interpreter/apply.h"
#include "interpreter/guarded_call.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "interpreter/simul_efun.h"
#include "values/array.h"
#include "values/object.h"

// A new record of the given kind owned by current_object, with the bound
// arguments of *args when it is an array.
static funptr_t *new_funp(int kind, const svalue_t *args) {
    // The record comes back with one reference, which belongs to the caller.
    funptr_t *funp = static_cast<funptr_t *>(xalloc(sizeof(funptr_t)));
    // Clearing the record leaves args and owner_prog null unless a constructor sets them;
    // dealloc_funp and call_function_pointer test both fields for null.
    memset(static_cast<void *>(funp), 0, sizeof(funptr_t));
    funp->ref = 1;
    funp->kind = uint16_t(kind);
    funp->owner = current_object;
    add_ref(current_object, "make_funp");
    // Values of other types, such as the number 0, leave args null, and a call then inserts
    // nothing.
    if (args && args->type == T_ARRAY) {
        funp->args = args->u.arr;
        // The array is shared, not copied, so a later change to its elements by another holder
        // shows up in the next call.
        funp->args->ref++;
    }
    return funp;
}

// Records the owner's program in pointers that depend on its layout.
static void hold_owner_prog(funptr_t *funp) {
    // The reference keeps the program's address from being reused, so the comparison of programs
    // by address in call_function_pointer cannot match a different program by accident.
    funp->owner_prog = reference_prog(current_object->prog, "function pointer");
}

funptr_t *make_efun_funp(int token, const svalue_t *args) {
    funptr_t *funp = new_funp(FP_EFUN, args);
    funp->f.efun_token = uint16_t(token);
    return funp;
}

funptr_t *make_lfun_funp(int slot, const svalue_t *args) {
    // The slot only means something in the owner's present program, so the pointer is marked as
    // not bindable and the owner's program is held with it.
    funptr_t *funp = new_funp(FP_LOCAL | FP_NOT_BINDABLE, args);
    funp->f.local_slot = uint16_t(slot);
    hold_owner_prog(funp);
    return funp;
}

funptr_t *make_simul_funp(int index, const svalue_t *args) {
    funptr_t *funp = new_funp(FP_SIMUL, args);
    funp->f.simul_index = uint16_t(index);
    return funp;
}

// The body is remembered as a program plus a byte offset, together with the two index offsets in
// force now. call_functional puts these back, so a body in an inherited program finds the same
// functions and variables as the code around it. num_args and num_locals are stored in one byte
// each and must lie in 0..255.
funptr_t *make_functional_funp(int num_args, int num_locals, int offset, const svalue_t *args, int flag) {
    funptr_t *funp = new_funp(FP_FUNCTIONAL | (flag & FP_NOT_BINDABLE), args);
    functional_t &f = funp->f.functional;
    f.num_args = uint8_t(num_args);
    f.num_locals = uint8_t(num_locals);
    f.offset = uint32_t(offset);
    // This is the program whose code holds the body; for inherited code it is not the program of
    // current_object.
    f.prog = current_prog;
    f.function_index_offset = function_index_offset;
    f.variable_index_offset = variable_index_offset;
    // Paired with free_functional_ref in dealloc_funp.
    add_functional_ref(current_prog);
    if (flag & FP_NOT_BINDABLE) hold_owner_prog(funp);
    return funp;
}

void push_funp(funptr_t *funp) {
    check_stack_room(1);
    funp->ref++;
    push_slot(T_FUNCTION, 0)->u.fp = funp;
}

void push_refed_funp(funptr_t *funp) {
    check_stack_room(1);
    push_slot(T_FUNCTION, 0)->u.fp = funp;
}

// Kind bytes of the instruction for anonymous functions (the record kind is
// that of a functional).
constexpr int FP_ANONYMOUS_NOT_BINDABLE = FP_ANONYMOUS | FP_NOT_BINDABLE;
constexpr int FP_FUNCTIONAL_NOT_BINDABLE = FP_FUNCTIONAL | FP_NOT_BINDABLE;

// Replaces the bound-argument value on top of the stack by funp.
static void replace_bound_with(funptr_t *funp) {
    // The constructor has already taken its own reference to a bound array, so popping the value
    // here cannot free it. The pop also frees the slot that the push fills.
    pop_stack();
    push_refed_funp(funp);
}

// The first byte selects the kind and the layout of what follows. The three named kinds carry a
// two-byte number; the other two carry their counts, a two-byte body length and the body itself,
// which is skipped here and runs only when the pointer is called.
const unsigned char *function_constructor(const unsigned char *p) {
    int kind = *p++;
    switch (kind) {
    case FP_LOCAL:
        // The number in the code counts from the running program's first function; adding
        // function_index_offset gives the slot in the object's whole program. With an offset of
        // 10, number 3 becomes slot 13.
        replace_bound_with(make_lfun_funp(load_short(p) + function_index_offset, sp));
        return p + 2;
    case FP_EFUN:
        replace_bound_with(make_efun_funp(load_short(p), sp));
        return p + 2;
    case FP_SIMUL:
        replace_bound_with(make_simul_funp(load_short(p), sp));
        return p + 2;
    case FP_FUNCTIONAL:
    case FP_FUNCTIONAL_NOT_BINDABLE: {
        int num_args = p[0];
        int len = load_short(p + 1);
        // One byte of argument count and two of length precede the body: with a length of 20 the
        // body spans p + 3 to p + 22 and execution goes on at p + 23.
        const unsigned char *body = p + 3;
        int offset = int(body - current_prog->code);
        replace_bound_with(make_functional_funp(num_args, 0, offset, sp, kind & FP_NOT_BINDABLE));
        return body + len;
    }
    case FP_ANONYMOUS:
    case FP_ANONYMOUS_NOT_BINDABLE: {
        int num_args = p[0], num_locals = p[1];
        int len = load_short(p + 2);
        const unsigned char *body = p + 4;
        int offset = int(body - current_prog->code);
        // Anonymous functions have no bound-argument value on the stack, so nothing is popped
        // before the push.
        push_refed_funp(make_functional_funp(num_args, num_locals, offset, nullptr, kind & FP_NOT_BINDABLE));
        return body + len;
    }
    default:
        fatal("Tried to make unknown type of function pointer.\n");
    }
}

void dealloc_funp(funptr_t *funp) {
    free_object(funp->owner, "free_funp");
    if (funp->args) free_array(funp->args);
    // The mask strips FP_NOT_BINDABLE, so both variants of a functional give up their hold on the
    // program. The record is freed last because the steps before it still read its fields.
    if ((funp->kind & FP_KIND_MASK) == FP_FUNCTIONAL) free_functional_ref(funp->f.functional.prog);
    if (funp->owner_prog) free_prog(funp->owner_prog, true);
    free(funp);
}

// ---- Calling ----

// Inserts the bound arguments below the num_arg values on top of the
// stack; returns the new argument count.
static int insert_bound_args(array_t *args, int num_arg) {
    check_for_destr(args);
    int n = args->size;
    check_stack_room(n);
    // With two call arguments and three bound ones, first is sp - 1: the two values move up three
    // slots, the bound ones fill the gap, sp rises by 3 and the result is 5.
    svalue_t *first = sp - num_arg + 1;
    // The old and new ranges can overlap, hence memmove. The values keep their references, as they
    // only change place.
    memmove(static_cast<void *>(first + n), first, sizeof(svalue_t) * size_t(num_arg));
    copy_some_svalues(first, args->item, n);
    sp += n;
    return num_arg + n;
}

static void call_efun_pointer(funptr_t *funp, int num_arg) {
    int token = funp->f.efun_token;
    const instr_t &e = instrs[token];
    // A default is filled in only when exactly one argument is lacking. With min_args 2 and one
    // value passed, the default becomes the second argument; with none passed the call ends in the
    // error below.
    if (num_arg == e.min_args - 1 && e.default_arg != DEFAULT_NONE) {
        // The default "this object" means the pointer's owner here, since call_function_pointer
        // has already made it current_object. Without a live object 0 is pushed instead.
        if (e.default_arg != DEFAULT_THIS_OBJECT) push_number(e.default_arg);
        else if (current_object && !(current_object->flags & O_DESTRUCTED)) push_object(current_object);
        else push_number(0);
        num_arg++;
    } else if (num_arg < e.min_args) {
        error("Too few arguments to efun %s in efun pointer.\n", e.name);
    } else if (e.max_args >= 0 && num_arg > e.max_args) {
        error("Too many arguments to efun %s in efun pointer.\n", e.name);
    }
    // Set after a default has been counted, because the position of the first argument is worked
    // out from this number.
    st_num_arg = num_arg;
    // The checks of the instruction forms: every argument of a fixed call
    // of up to three, else the required ones.
    constexpr int FIXED_FORM_MAX_ARGS = 3;
    // With max_args 3 and three arguments, three are checked; with max_args 5, min_args 1 and four
    // arguments, only the first is. A negative max_args means no upper limit and also leads to
    // min_args.
    int checked = e.max_args >= 0 && num_arg <= FIXED_FORM_MAX_ARGS ? num_arg : e.min_args;
    if (checked > EFUN_CHECKED_ARGS) checked = EFUN_CHECKED_ARGS;
    svalue_t *first = sp - num_arg + 1;
    for (int i = 0; i < checked; i++)
        if (!(first[i].type & e.arg_types[i])) bad_argument(&first[i], e.arg_types[i], i + 1, token);
    efun_func_t handler = efun_table[token - ONEARG_BASE];
    if (!handler) error_missing_efun(token);
    handler();
    // call_function_pointer takes one result off the stack in every case, so an efun that leaves
    // none gets a 0.
    if (e.return_type == CT_NO_VALUE) push_number(0);
}

static void call_functional(funptr_t *funp, int num_arg) {
    const functional_t &f = funp->f.functional;
    // This frame lies above the fake frame of call_function_pointer. It has to be pushed before
    // the registers change, as it saves their old values.
    push_control_stack(FRAME_FUNCTION_POINTER);
    csp->funp = funp;
    current_prog = f.prog;
    caller_type = ORIGIN_FUNCTIONAL;
    csp->num_local_variables = num_arg;
    // Surplus arguments are dropped and lacking ones become undefined values, so the body sees
    // exactly num_args arguments followed by its locals.
    setup_variables(num_arg, f.num_locals, f.num_args);
    function_index_offset = f.function_index_offset;
    variable_index_offset = f.variable_index_offset;
    // eval_instruction marks the frame to return to C++ code, so the body's return pops it and
    // leaves the result on top of the stack.
    eval_instruction(f.prog->code + f.offset);
}

static void call_local_pointer(funptr_t *funp, int num_arg) {
    int slot = funp->f.local_slot;
    // call_function_pointer has found this program equal to owner_prog, which local pointers
    // always carry, so the slot number still fits.
    program_t *prog = object_program(funp->owner);
    if (prog->function_flags[slot] & FN_UNDEFINED) error("Undefined function: %s\n", function_name(prog, slot));
    push_control_stack(FRAME_FUNCTION);
    caller_type = ORIGIN_LOCAL;
    current_prog = prog;
    // setup_new_frame reads the argument count from this field and the slot's program from
    // current_prog; both must be set before it is called.
    csp->num_local_variables = num_arg;
    const function_def_t *def = setup_new_frame(slot);
    // current_prog is read again because setup_new_frame switches it to the program that defines
    // the function, and the address is relative to that program's code.
    eval_instruction(current_prog->code + def->address);
}

svalue_t *call_function_pointer(funptr_t *funp, int num_arg) {
    object_t *owner = funp->owner;
    if (owner->flags & O_DESTRUCTED) error("Owner (/%s) of function pointer is destructed.\n", owner->obname);
    // The owner runs the pointer: its program is brought back if it is out.
    program_t *owner_program = object_program(owner);
    // Only pointers tied to the owner's layout carry owner_prog; the others keep working after the
    // owner's program was replaced.
    if (funp->owner_prog && owner_program != funp->owner_prog)
        error("Owner of function pointer has been replaced.\n");
    push_control_stack(FRAME_FAKE | FRAME_OBJECT_CHANGED);
    csp->funp = funp;
    csp->num_local_variables = 0;
    // The caller must be recorded as previous_ob before the owner takes its place in
    // current_object.
    previous_ob = current_object;
    current_object = owner;
    caller_type = ORIGIN_FUNCTION_POINTER;
    // The fake frame runs no code of its own. Pointing both registers at the placeholder keeps pc
    // inside the code of current_prog until the target sets its own.
    current_prog = &placeholder_program;
    pc = placeholder_program.code;
    // Bound arguments go first: a pointer bound to (a, b) and called with (c) passes a, b, c.
    if (funp->args) num_arg = insert_bound_args(funp->args, num_arg);
    switch (funp->kind & FP_KIND_MASK) {
    case FP_EFUN:
        call_efun_pointer(funp, num_arg);
        break;
    case FP_SIMUL:
        call_simul_efun(funp->f.simul_index, num_arg);
        break;
    case FP_FUNCTIONAL:
        call_functional(funp, num_arg);
        break;
    case FP_LOCAL:
        call_local_pointer(funp, num_arg);
        break;
    default:
        error("Unsupported function pointer type.\n");
    }
    // The former result is released before it is overwritten. The new one moves off the stack
    // together with its reference, so no count changes.
    free_svalue(&apply_ret_value, "call_function_pointer");
    apply_ret_value = *sp--;
    // Gives the caller back its object, program, position and index offsets, which the fake frame
    // saved.
    pop_control_stack();
    return &apply_ret_value;
}

svalue_t *safe_call_function_pointer(funptr_t *funp, int num_arg) {
    // call_guarded needs num_arg as well, to know how far to cut the stack back after an error.
    return call_guarded(num_arg, [&] { return call_function_pointer(funp, num_arg); });
}

// ---- Printing ----

// Name of simulated efun `index`, or a marker once nothing backs it.
static const char *simul_name(int index) {
    // Both an index past the end of the table and an entry without a function lead to the marker.
    const function_def_t *def = index < num_simul_efun ? simuls[index].func : nullptr;
    return def ? def->name : "<no longer a simul_efun>";
}

void funptr_to_string(const funptr_t *funp, std::string *out, void (*print_value)(const svalue_t *, std::string *)) {
    out->append("(: ");
    switch (funp->kind & FP_KIND_MASK) {
    case FP_EFUN:
        out->append(instrs[funp->f.efun_token].name);
        break;
    case FP_SIMUL:
        out->append(simul_name(funp->f.simul_index));
        break;
    case FP_LOCAL:
        // The name is looked up in owner_prog, the program the slot was numbered in, even if the
        // owner runs another one by now.
        out->append(function_name(funp->owner_prog, funp->f.local_slot));
        break;
    case FP_FUNCTIONAL: {
        out->append("<code>(");
        int n = funp->f.functional.num_args;
        // Only the parameters are shown, not the code: two arguments print as "<code>($1, $2)",
        // none as "<code>()".
        for (int i = 1; i <= n; i++) {
            out->append("$").append(std::to_string(i));
            if (i < n) out->append(", ");
        }
        out->append(")");
        break;
    }
    }
    if (funp->args) {
        for (int i = 0; i < funp->args->size; i++) {
            out->append(", ");
            print_value(&funp->args->item[i], out);
        }
    }
    out->append(" :)");
}
