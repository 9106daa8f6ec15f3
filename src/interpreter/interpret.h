// The evaluator's machine: registers, the control stack of call frames, the
// instruction loop and the call/return protocol. Operators, indexing and
// lvalues live in eoperators.cpp; error contexts in core/error.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bytecode/instrs.h"
#include "core/rc.h"
#include "values/svalue.h"

struct program_t;
struct object_t;
struct funptr_t;
struct function_def_t;

// Frame kinds (bits 0-1 of framekind) and frame flags.
enum : uint16_t {
    FRAME_FUNCTION = 0,
    FRAME_FUNCTION_POINTER = 1,
    FRAME_CATCH = 2,
    FRAME_FAKE = 3,
    FRAME_KIND_MASK = 3,
    FRAME_OBJECT_CHANGED = 4,
    FRAME_RETURN_TO_CALLER = 8,
    FRAME_CALL_OTHER = 16,  // run by the call_other instruction in the caller's loop
};

// One call frame: what the caller's registers were, and the profiling
// sample taken when the frame was set up.
struct control_stack_t {
    uint64_t start_ticks;  // profile clock when a function frame was set up
    uint16_t framekind;
    union {
        int32_t func_index;  // function frames: record in defined_functions
        funptr_t *funp;      // function-pointer and fake frames
    };
    object_t *saved_object;
    object_t *saved_prev_ob;
    program_t *saved_prog;
    int32_t num_local_variables;  // arguments passed, then arguments + locals
    const unsigned char *saved_pc;
    svalue_t *saved_fp;
    int32_t saved_function_index_offset;
    int32_t saved_variable_index_offset;
    uint16_t saved_caller_type;
};

// The frames; csp is control_stack - 1 when none is in use.
extern control_stack_t *const control_stack;
extern control_stack_t *csp;
extern const unsigned char *pc;
extern svalue_t *fp;
extern object_t *current_object;
extern object_t *command_giver;
extern object_t *current_interactive;
extern object_t *previous_ob;
extern program_t *current_prog;
extern uint16_t caller_type;
extern int function_index_offset;
extern int variable_index_offset;
extern int st_num_arg;
// The evaluation budget: instructions left, and the refill of each top-level entry.
extern int eval_cost;
extern int max_cost;
extern int num_varargs;

// What the evaluator asks of higher layers; installed by them at start-up.
struct eval_hooks_t {
    // The "sscanf" instruction with its number of lvalues (the efun layer);
    // while it is unset the instruction raises the missing-efun error.
    void (*sscanf)(int num_arg);
    // The "parse_command" instruction, the same way.
    void (*parse_command)(int num_arg);
    // The object called `name`, loaded if need be, when the current object
    // may see it; null otherwise (the object layer).
    object_t *(*find_visible_object)(const char *name);
};
extern eval_hooks_t eval_hooks;

// The efun handlers, indexed by token - ONEARG_BASE (null for an efun whose
// handler is not built); installed by the efun layer.
extern const efun_func_t *efun_table;

// Runs code at `code` in the current frame, which is marked to return to
// the caller, until that frame returns (its result is left on the stack)
// or, for a catch body, until its end_catch. Returns true only when a catch
// body executed "return": the catch frame is then still current and pc is
// at that return instruction.
bool eval_instruction(const unsigned char *code);

// Saves the caller's registers in a new frame of the given kind and makes it
// current; "Too deep recursion.\n" when all frames are in use.
void push_control_stack(int kind);
// Charges profiling, restores the caller's registers and drops the frame.
void pop_control_stack();

// For a frame pushed with num_local_variables = arguments given: resolves
// runtime slot `slot` of current_prog (from offset 0, or, for the inherited
// form, from the current offsets), adjusts the arguments, pushes the locals
// and sets fp. Returns the definition, whose address starts the function.
function_def_t *setup_new_frame(int slot);
function_def_t *setup_inherited_frame(int slot);
// Argument adjustment alone (fixed and true-varargs forms).
void setup_variables(int num_arg, int num_locals, int num_declared);
void setup_varargs_variables(int num_arg, int num_locals, int num_declared);
// Takes n (>= 1) units of the evaluation budget for work done outside the
// instruction loop; "Too long evaluation. Execution aborted.\n" when it runs out.
void charge_eval_units(int n);
// Takes one unit per element an efun produced or copied (none for 0), so
// that listings and copies cost in proportion to their size; the same error
// when the budget runs out.
void charge_eval_elements(size_t n);
// Steps of an efun's own work (records walked past, values compared) that
// cost one unit: about the time of a simple instruction.
constexpr size_t WALK_STEPS_PER_EVAL_UNIT = 4;
// Takes one unit per WALK_STEPS_PER_EVAL_UNIT steps (the rest is not
// charged); the same error when the budget runs out.
void charge_eval_steps(size_t steps);
// Pushes n undefined zeros; "stack overflow\n" when they do not fit.
void push_undefineds(int n);

// The profile-clock reading that a function frame being set up now takes
// as its start_ticks.
uint64_t get_frame_clock();

// Empties the control stack; at start-up also sets sp to the empty
// position, otherwise pops and releases every value on the value stack.
void reset_machine(int first);

// Raises "Bad argument %d to %s%s\nExpected: ... Got: ...".
[[noreturn]] void bad_argument(const svalue_t *val, int type, int arg, int instr);
// Raises "Bad argument %d to %s()\n".
[[noreturn]] void bad_arg(int arg, int instr);

// Replaces every stack reference to `ob` by the integer 0.
void remove_object_from_stack(object_t *ob);

// The budget controls: 0 refills and returns max_cost, 1 returns max_cost,
// -1 returns the remaining budget, anything else becomes the new max_cost.
int set_eval_limit(int what);

// Sets the profile clock up (start-up).
void init_interpreter();
// Installs the evaluator's entries in the hook tables of the core (error
// reporting behind error() and fatal()) and of the values (release of
// function pointers).
void install_interpreter_hooks();
