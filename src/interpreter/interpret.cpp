// The instruction loop and the machine it runs on: registers, call frames,
// calls and returns with argument adjustment, loops, foreach, switch,
// aggregates and efun dispatch. Operators live in eoperators.cpp.
#include "interpreter/interpret.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bytecode/bytecode.h"
#include "bytecode/code_walk.h"
#include "bytecode/instrs.h"
#include "bytecode/program.h"
#include "core/check.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/platform.h"
#include "core/process.h"
#include "interpreter/apply.h"
#include "interpreter/eoperators.h"
#include "interpreter/error_context.h"
#include "interpreter/funptr.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "interpreter/simul_efun.h"
#include "values/class.h"
#include "values/lpc_int.h"

// One extra record below the first frame lets csp point "below the stack".
static control_stack_t control_stack_area[CFG_MAX_CALL_DEPTH + 1];
// Starts at the second record, so control_stack - 1 is a real record that csp may point to when no
// frame exists.
control_stack_t *const control_stack = control_stack_area + 1;
// The current frame; a push moves it up first and then fills the record.
control_stack_t *csp = control_stack - 1;
// Position in the running code as seen by code outside the loop. eval_instruction works with its
// own p and stores it here at each instruction; a handler that starts a call first moves pc past
// its operands, because the new frame saves it as the return address.
const unsigned char *pc;
// First argument of the running function; the other arguments and then the locals follow it
// upwards.
svalue_t *fp;
object_t *current_object;
object_t *command_giver;
object_t *current_interactive;
object_t *previous_ob;
// The program whose code is running. In inherited code it differs from current_object->prog.
program_t *current_prog;
uint16_t caller_type;
// Added to a function number in the running code to get the slot in the object's program;
// variable_index_offset does the same for variables. Both change together with current_prog.
int function_index_offset;
int variable_index_offset;
// Number of arguments of the efun being called; the first one lies at sp - st_num_arg + 1.
int st_num_arg;
// Correction made by expand_varargs to the argument count in the code. The next call or aggregate
// adds it to its own count and resets it to 0. It may be negative, as an expanded empty array
// takes one value away.
int num_varargs;
int max_cost;
// Counts down from max_cost; the evaluation ends when it reaches 0.
int eval_cost;
eval_hooks_t eval_hooks;
// Indexed by token minus ONEARG_BASE; a null entry is reported by error_missing_efun.
const efun_func_t *efun_table;

static control_stack_t *const last_frame = control_stack + CFG_MAX_CALL_DEPTH - 1;

// ---- The profile clock ----

// Frames are timed with the profile clock, whose reading is reused while
// fewer than PROFILE_REUSE_INSTRUCTIONS instructions have run since it was
// taken: calls and returns a few instructions apart share one reading, and
// the per-call times, kept in whole microseconds, lose nothing measurable.
// Anything that may take time without running instructions (an efun, the
// driver pushing or popping frames) forgets the reading, as does a refilled
// budget; a reading older than the frame it ends is never used.
constexpr uint32_t PROFILE_REUSE_INSTRUCTIONS = 16;
static uint64_t profile_reading;
// The value of eval_cost when the reading was taken; INT_MIN marks that there is none.
static int profile_reading_cost = INT_MIN;

static inline void forget_profile_reading() { profile_reading_cost = INT_MIN; }

static inline uint64_t profile_now() {
    int cost = eval_cost;
    // The budget counts down, so the difference is the number of units charged since the reading.
    // Taken at 5000, it is reused at 4990 (10) but not at 4980 (20). After a refill to 9000 the
    // unsigned difference wraps to a huge number and a new reading is taken.
    if (uint32_t(profile_reading_cost) - uint32_t(cost) > PROFILE_REUSE_INSTRUCTIONS) {
        profile_reading = get_profile_ticks();
        profile_reading_cost = cost;
    }
    return profile_reading;
}

uint64_t get_frame_clock() { return profile_now(); }

// ---- Frames ----

[[noreturn]] static void too_deep_recursion() {
    // do_catch looks at this flag after the unwinding and raises the error again, so LPC code
    // cannot catch it. It must be set first, since error() does not come back.
    too_deep_error = 1;
    error("Too deep recursion.\n");
}

// Saves the registers of the caller in a new frame and leaves them unchanged; the caller of this
// function then sets those of the callee. num_local_variables and start_ticks are not filled in
// here.
static inline void push_frame(int kind) {
    // Tested before csp moves, so a refused call leaves the stack of frames as it was.
    if (csp == last_frame) too_deep_recursion();
    control_stack_t *f = ++csp;
    f->framekind = uint16_t(kind);
    // Stays -1 until enter_function knows the definition; pop_frame charges no time to a frame
    // with -1.
    f->func_index = -1;
    f->saved_object = current_object;
    f->saved_prev_ob = previous_ob;
    f->saved_prog = current_prog;
    f->saved_pc = pc;
    f->saved_fp = fp;
    f->saved_function_index_offset = function_index_offset;
    f->saved_variable_index_offset = variable_index_offset;
    f->saved_caller_type = caller_type;
}

void push_control_stack(int kind) {
    forget_profile_reading();
    push_frame(kind);
}

// Adds the time spent in the function frame being popped to its record,
// and to the callee time of the function frame below it (whose program is
// the one the popped frame saved). The frame below the first one is the
// spare record, which never holds a function.
static inline void charge_profile(const control_stack_t *f) {
    uint64_t now = profile_now();
    // The subtraction below is unsigned: a reading older than the frame's start would wrap to an
    // enormous time.
    if (now < f->start_ticks) {
        now = get_profile_ticks();
        profile_reading = now;
        profile_reading_cost = eval_cost;
    }
    uint32_t spent = uint32_t(profile_ticks_to_usec(now - f->start_ticks));
    // func_index counts within the program that defines the function, which is current_prog only
    // until the frame is popped.
    function_def_t &self = current_prog->defined_functions[f->func_index];
    // Added as unsigned numbers, so a total that outgrows 32 bits wraps instead of being undefined
    // behaviour.
    self.total_time = int32_t(uint32_t(self.total_time) + spent);
    const control_stack_t *below = f - 1;
    if ((below->framekind & FRAME_KIND_MASK) == FRAME_FUNCTION && below->func_index >= 0) {
        function_def_t &caller = f->saved_prog->defined_functions[below->func_index];
        caller.callee_time = int32_t(uint32_t(caller.callee_time) + spent);
    }
}

// Restores registers only. The value stack is not touched, so arguments, locals and result must be
// dealt with by the caller, and before this, as fp changes here.
static inline void pop_frame() {
    ORVEX_ASSERT(csp >= control_stack);
    control_stack_t *f = csp;
    // Must come before current_prog is restored, because charge_profile finds the function's
    // record through it.
    if ((f->framekind & FRAME_KIND_MASK) == FRAME_FUNCTION && f->func_index >= 0) charge_profile(f);
    current_object = f->saved_object;
    current_prog = f->saved_prog;
    previous_ob = f->saved_prev_ob;
    caller_type = f->saved_caller_type;
    pc = f->saved_pc;
    fp = f->saved_fp;
    function_index_offset = f->saved_function_index_offset;
    variable_index_offset = f->saved_variable_index_offset;
    csp--;
}

void pop_control_stack() {
    forget_profile_reading();
    pop_frame();
}

void push_undefineds(int n) {
    // Room is checked once for all n values; the loop itself does no check.
    check_stack_room(n);
    for (int i = 0; i < n; i++) *++sp = const0u;
}

// Brings the arguments on the stack to the declared number, adds the locals and points fp at the
// first. With three arguments passed, two declared and one local, one value is popped and one
// pushed; the count becomes 3 and fp is sp - 2.
void setup_variables(int num_arg, int num_locals, int num_declared) {
    if (num_arg > num_declared) {
        pop_n_elems(num_arg - num_declared);
    } else if (num_arg < num_declared) {
        push_undefineds(num_declared - num_arg);
    }
    push_undefineds(num_locals);
    csp->num_local_variables = num_declared + num_locals;
    fp = sp - csp->num_local_variables + 1;
}

// The variant for functions whose last parameter takes the remaining arguments as an array. It
// leaves num_declared arguments on the stack, the array being the last of them.
void setup_varargs_variables(int num_arg, int num_locals, int num_declared) {
    // With four arguments and two declared, n is 3: the first stays and the other three go into
    // the array. With exactly two, the array holds one element.
    if (num_arg >= num_declared) {
        // The last declared argument collects the rest, deepest first.
        int n = num_arg - num_declared + 1;
        array_t *rest = allocate_empty_array(n);
        sp -= n;
        // The values move with their references, so lowering sp without freeing them is right and
        // no count changes.
        memcpy(static_cast<void *>(rest->item), sp + 1, sizeof(svalue_t) * size_t(n));
        push_refed_array(rest);
    } else {
        // With one argument and three declared, one undefined value fills the second place and an
        // empty array the third.
        push_undefineds(num_declared - num_arg - 1);
        push_refed_array(allocate_array(0));
    }
    push_undefineds(num_locals);
    csp->num_local_variables = num_declared + num_locals;
    fp = sp - csp->num_local_variables + 1;
}

// Where runtime slot `slot` of prog runs; a slot defined in prog itself
// and stored directly is resolved here without a call.
static inline function_target_t resolve_slot(program_t *prog, int slot) {
    const slot_index_t *index = prog->slot_index;
    if (slot >= index->first_defined && !(prog->function_flags[slot] & FN_INHERITED)) {
        // The first num_unstored slots have no entry in runtime_functions, so the table index is
        // the slot less that number.
        const function_slot_t &s = prog->runtime_functions[slot - index->num_unstored];
        return {prog, s.def.definition, s.def.num_args, s.def.num_locals, 0, 0};
    }
    // Inherited functions need a walk to the program that defines them, which also gives the
    // offsets of that program.
    return resolve_function_slot(prog, slot);
}

// Finishes a frame for a resolved function: profiling, call count,
// arguments and locals. Returns its definition.
static inline function_def_t *enter_function(const function_target_t &t, bool true_varargs) {
    // From here on the frame belongs to the defining program. The offsets are added to, not set,
    // so the caller must first have brought them to those of the program in which the slot is
    // numbered.
    current_prog = t.prog;
    function_index_offset += t.function_offset;
    variable_index_offset += t.variable_offset;
    // Once this is set pop_frame will charge the frame, also when an error unwinds it, so
    // start_ticks follows before the pushes below, which can raise an error.
    csp->func_index = t.definition;
    csp->start_ticks = profile_now();
    function_def_t *def = &t.prog->defined_functions[t.definition];
    def->calls++;
    // On entry this field holds the number of arguments passed; each of the three branches
    // replaces it by the total of arguments and locals.
    int num_arg = csp->num_local_variables;
    if (true_varargs) {
        setup_varargs_variables(num_arg, t.num_locals, t.num_args);
    } else if (num_arg == t.num_args) {
        // The argument count fits, so only the locals have to be added.
        push_undefineds(t.num_locals);
        csp->num_local_variables = num_arg + t.num_locals;
        fp = sp - csp->num_local_variables + 1;
    } else {
        setup_variables(num_arg, t.num_locals, t.num_args);
    }
    return def;
}

function_def_t *setup_new_frame(int slot) {
    forget_profile_reading();
    // The slot counts from the start of the object's whole program, so the offsets begin at zero
    // and enter_function adds those of the defining program.
    function_index_offset = 0;
    variable_index_offset = 0;
    program_t *prog = current_prog;
    bool varargs = prog->function_flags[slot] & FN_TRUE_VARARGS;
    // The flag was read beforehand from the program that numbers the slot; enter_function switches
    // current_prog.
    return enter_function(resolve_slot(prog, slot), varargs);
}

function_def_t *setup_inherited_frame(int slot) {
    forget_profile_reading();
    // Differs from setup_new_frame in keeping the offsets: the caller has already set them to
    // those of the inherited program now in current_prog.
    program_t *prog = current_prog;
    bool varargs = prog->function_flags[slot] & FN_TRUE_VARARGS;
    return enter_function(resolve_slot(prog, slot), varargs);
}

void reset_machine(int first) {
    csp = control_stack - 1;
    // charge_profile looks one record below the first frame. Marked as a fake frame, the spare
    // record is never taken for a calling function.
    csp->framekind = FRAME_FAKE;
    csp->func_index = -1;
    // On the first call the stack holds no values yet, so sp is only placed below its start; later
    // calls release what is still there.
    if (first) {
        sp = start_of_stack - 1;
    } else {
        while (sp >= start_of_stack) pop_stack();
    }
}

// Each matching slot holds its own reference, so one is given up per slot before the slot becomes
// 0. The whole stack is scanned, including the frames of callers.
void remove_object_from_stack(object_t *ob) {
    for (svalue_t *v = start_of_stack; v <= sp; v++) {
        if (v->type == T_OBJECT && v->u.ob == ob) {
            free_object(ob, "remove_object_from_stack");
            *v = const0;
        }
    }
}

int set_eval_limit(int what) {
    // The values 0, 1 and -1 are requests: refill the budget, ask for the limit, ask for what is
    // left. Other values become the new limit but do not refill the running budget, so
    // set_eval_limit(50000) takes effect at the next refill.
    switch (what) {
    case 0:
        eval_cost = max_cost;
        return max_cost;
    case 1:
        return max_cost;
    case -1:
        return eval_cost;
    default:
        max_cost = what;
        return max_cost;
    }
}

// ---- Argument errors ----

void bad_argument(const svalue_t *val, int type, int arg, int instr) {
    // Fixes the order in which accepted types are named, independent of the bit values in the
    // mask.
    static const uint16_t order[] = {T_INT, T_STRING, T_ARRAY, T_OBJECT, T_MAPPING,
                                     T_FUNCTION, T_FLOAT, T_BUFFER, T_CLASS};
    std::string msg;
    char head[160];
    // Efuns are named with "()" and operators, whose numbers lie below ONEARG_BASE, without.
    snprintf(head, sizeof head, "Bad argument %d to %s%s\nExpected: ", arg, get_f_name(instr),
             instr >= ONEARG_BASE ? "()" : "");
    msg = head;
    bool first = true;
    for (uint16_t t : order) {
        if (!(type & t)) continue;
        if (!first) msg += " or ";
        msg += type_name(t);
        first = false;
    }
    msg += " Got: ";
    print_svalue(val, &msg);
    msg += ".\n";
    // The printed value can be long, so the text is cut to the size the error code accepts.
    if (msg.size() > size_t(ERROR_TEXT_MAX)) msg.resize(ERROR_TEXT_MAX);
    // Passed as an argument, not as the format, because the printed value may contain percent
    // signs.
    error("%s", msg.c_str());
}

void bad_arg(int arg, int instr) { error("Bad argument %d to %s()\n", arg, get_f_name(instr)); }

// ---- The budget ----

// Takes one unit; true when the budget is used up. The access is volatile
// because the SIGUSR2 handler may set the budget to 1 at any time.
static inline bool charge_eval_cost() {
    volatile int &cost = eval_cost;
    int left = cost - 1;
    cost = left;
    // A budget of 1 becomes 0 and ends the evaluation, so a handler that sets it to 1 stops the
    // code at the next charge.
    return left <= 0;
}

[[noreturn]] static void eval_cost_exceeded() {
    debug_message("object /%s: eval_cost too big %d\n", current_object ? current_object->obname : "", max_cost);
    // Refilled before the error is raised: reporting it runs LPC code in the master, which would
    // otherwise run out of budget at once.
    eval_cost = max_cost;
    // Makes do_catch raise the error again instead of handing it to the catch.
    max_eval_error = 1;
    error("Too long evaluation. Execution aborted.\n");
}

// Charges several units in one step for work done inside a single instruction. In contrast to
// charge_eval_cost it raises the error itself, so callers must be in a state an error may unwind.
void charge_eval_units(int n) {
    volatile int &cost = eval_cost;
    int left = cost - n;
    cost = left;
    if (left <= 0) eval_cost_exceeded();
}

void charge_eval_elements(size_t n) {
    // Zero elements cost nothing, and a count above INT_MAX is charged as INT_MAX.
    if (n > 0) charge_eval_units(n > size_t(INT_MAX) ? INT_MAX : int(n));
}

// The division rounds down, so a walk shorter than WALK_STEPS_PER_EVAL_UNIT is free.
void charge_eval_steps(size_t steps) { charge_eval_elements(steps / WALK_STEPS_PER_EVAL_UNIT); }

// ---- Out-of-line instruction bodies ----

// A variable read for use: a destructed object in it becomes 0 first.
static inline svalue_t *fetch_variable(svalue_t *v) {
    if (v->type == T_OBJECT && (v->u.ob->flags & O_DESTRUCTED)) {
        // The variable itself is changed, not just the value read. This gives up its reference to
        // the destructed object, and later reads find a plain 0.
        free_object(v->u.ob, "Transfer dested object");
        *v = const0;
    }
    return v;
}

// The code numbers variables from the start of its own program; the offset moves the number to
// that program's part of the object's variables.
static inline svalue_t *global_slot(int g) { return &current_object->variables[g + variable_index_offset]; }

// Stores a bare address and takes no reference. The room for the slot must have been checked by
// the caller.
static void push_lvalue(svalue_t *target) {
    ++sp;
    sp->type = T_LVALUE;
    sp->subtype = 0;
    sp->u.lvalue = target;
}

// The grouped pushes; returns the code after the items.
static inline __attribute__((always_inline)) const unsigned char *grouped_push(const unsigned char *p) {
    // A count byte is followed by one byte per item, with the kind in the PUSH_WHAT bits and an
    // index or small number in the PUSH_MASK bits. With a count of 3 the code goes on four bytes
    // after the count's own position.
    int n = *p++;
    check_stack_room(n);
    for (int i = 0; i < n; i++) {
        int item = p[i];
        int index = item & PUSH_MASK;
        switch (item & PUSH_WHAT) {
        case PUSH_STRING:
            push_shared_string(current_prog->strings[index]);
            break;
        case PUSH_NUMBER:
            *++sp = make_int_svalue(index);
            break;
        case PUSH_GLOBAL:
            // The slot above the top holds no live value, so it is filled without freeing what was
            // there; sp moves only once the copy is complete.
            assign_svalue_no_free(sp + 1, fetch_variable(global_slot(index)));
            sp++;
            break;
        default:
            assign_svalue_no_free(sp + 1, fetch_variable(fp + index));
            sp++;
            break;
        }
    }
    return p + n;
}

// Converts an array of n + num_varargs values on top into an array.
static void make_aggregate(int n) {
    // If one of three listed items was an expanded array of four, num_varargs is 3 and n becomes
    // 6.
    n += num_varargs;
    num_varargs = 0;
    // Allocated while the values still count as part of the stack, so that an error raised by the
    // allocation leaves them to be released by the unwinding.
    array_t *a = allocate_empty_array(n);
    sp -= n;
    // The array takes over the references of the values; sp was lowered without freeing them.
    if (n) memcpy(static_cast<void *>(a->item), sp + 1, sizeof(svalue_t) * size_t(n));
    push_refed_array(a);
}

static void make_aggregate_assoc(int n) {
    n += num_varargs;
    num_varargs = 0;
    // n counts keys and values together. The stack slots are dropped below without being freed, so
    // the values must not be used from there afterwards.
    mapping_t *m = load_mapping_from_aggregate(sp - n + 1, n);
    sp -= n;
    push_refed_mapping(m);
}

// Replaces the array that lies depth slots below the top by its elements. With depth 1 and three
// elements, the value above moves up two slots and num_varargs grows by 2. An empty array closes
// its slot instead: sp and num_varargs both go down by 1.
static void expand_varargs(int depth) {
    svalue_t *s = sp - depth;
    if (s->type != T_ARRAY) error("Item being expanded with ... is not an array\n");
    array_t *a = s->u.arr;
    int n = a->size;
    if (n > 1) check_stack_room(n - 1);
    memmove(static_cast<void *>(s + n), s + 1, sizeof(svalue_t) * size_t(depth));
    copy_some_svalues(s, a->item, n);
    sp += n - 1;
    num_varargs += n - 1;
    // Released last: its elements have been copied by then, and the slot that held this reference
    // has been overwritten.
    free_array(a);
}

// foreach state entry: the cursor in the low half, the remaining count in
// the high half of the payload.
static inline svalue_t foreach_state(uint32_t count) {
    // The entry is typed as an integer, so popping it, also while an error unwinds the stack,
    // releases nothing.
    svalue_t v{T_INT, 0, {0}};
    v.u.raw = int64_t(uint64_t(count) << 32);
    return v;
}

// Builds the loop's state above the collection already on the stack. For arrays and strings the
// order is collection, state, variable; for mappings it is mapping, keys, state, key variable,
// value variable. foreach_next and foreach_exit rely on these positions.
static void foreach_start(const unsigned char *p) {
    int flags = p[0];
    svalue_t *x = (flags & FOREACH_LEFT_GLOBAL) ? global_slot(p[1]) : fp + p[1];
    // Four slots cover the larger form: keys, state and two variables.
    check_stack_room(4);
    if (flags & FOREACH_MAPPING) {
        if (sp->type != T_MAPPING) bad_argument(sp, T_MAPPING, 2, F_FOREACH);
        svalue_t *y = (flags & FOREACH_RIGHT_GLOBAL) ? global_slot(p[2]) : fp + p[2];
        // The loop walks this list of keys, so keys added to the mapping by the body are not
        // visited.
        array_t *keys = mapping_indices(sp->u.map);
        push_refed_array(keys);
        *++sp = foreach_state(keys->size);
        push_lvalue(x);
        push_lvalue(y);
        return;
    }
    uint32_t count;
    // The number of steps is fixed here. Strings are walked byte by byte.
    if (sp->type == T_STRING) count = uint32_t(svalue_strlen(sp));
    else if (sp->type == T_ARRAY) count = sp->u.arr->size;
    else bad_argument(sp, T_ARRAY, 2, F_FOREACH);
    *++sp = foreach_state(count);
    push_lvalue(x);
}

static void foreach_exit() {
    // Only the mapping form has a variable in the second slot from the top; in the other form that
    // slot is the state.
    if ((sp - 1)->type == T_LVALUE) {
        // The variables and the state own nothing and are skipped without being freed. What
        // remains is released: keys and mapping here, the array or string in the other branch.
        sp -= 3;
        pop_2_elems();
    } else {
        sp -= 2;
        pop_stack();
    }
}

// One step of a foreach; false when the loop is done (its state is gone).
static bool foreach_next() {
    bool map_form = (sp - 1)->type == T_LVALUE;
    svalue_t *state = map_form ? sp - 2 : sp - 1;
    uint64_t raw = uint64_t(state->u.raw);
    // A state of count 3 and cursor 0 makes this step use element 0 and leaves count 2 and cursor
    // 1 behind.
    uint32_t count = uint32_t(raw >> 32), cursor = uint32_t(raw);
    if (count == 0) {
        foreach_exit();
        return false;
    }
    state->u.raw = int64_t((uint64_t(count - 1) << 32) | (cursor + 1));
    if (map_form) {
        svalue_t *key = &(sp - 3)->u.arr->item[cursor];
        assign_svalue((sp - 1)->u.lvalue, key);
        // The value is looked up at each step, so a value the body changed for a key still to come
        // is seen.
        assign_svalue(sp->u.lvalue, find_in_mapping((sp - 4)->u.map, key));
    } else if ((sp - 2)->type == T_STRING) {
        // Read as unsigned, so bytes above 127 give 128 to 255 and not negative numbers.
        svalue_t c = make_int_svalue(static_cast<unsigned char>((sp - 2)->u.string[cursor]));
        assign_svalue(sp->u.lvalue, &c);
    } else {
        assign_svalue(sp->u.lvalue, &(sp - 2)->u.arr->item[cursor]);
    }
    return true;
}

// Searches a sorted integer table; returns the target or 0.
static int switch_int_search(const unsigned char *table, int entries, int32_t v) {
    // Finds the first entry whose key is not below v. A range takes two entries: the low bound
    // with the mark SWITCH_RANGE_LOW and the high bound with the target. Given 5, 10 (marked) and
    // 20, the value 15 stops at 20, sees the mark before it and takes 20's target; 7 stops at 10,
    // finds no mark on 5 and gives 0.
    int lo = 0, hi = entries;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (load_int(table + mid * SWITCH_INT_ENTRY_SIZE) < v) lo = mid + 1;
        else hi = mid;
    }
    if (lo < entries) {
        const unsigned char *e = table + lo * SWITCH_INT_ENTRY_SIZE;
        int target = load_short(e + 4);
        if (load_int(e) == v) {
            // The value equals a range's low bound, and the real target is kept in the next entry.
            if (target == SWITCH_RANGE_LOW && lo + 1 < entries) target = load_short(e + SWITCH_INT_ENTRY_SIZE + 4);
            return target;
        }
        // Strictly inside a range: the entry before is the range's low bound.
        if (lo > 0 && load_short(e - SWITCH_INT_ENTRY_SIZE + 4) == SWITCH_RANGE_LOW) return target;
    }
    return 0;
}

// The keys are string addresses in ascending order, so equality means the same shared string and
// no characters are compared.
static int switch_string_search(const unsigned char *table, int entries, uintptr_t key) {
    int lo = 0, hi = entries;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        uintptr_t k = load_pointer_key(table + mid * SWITCH_STRING_ENTRY_SIZE);
        if (k == key) return load_short(table + mid * SWITCH_STRING_ENTRY_SIZE + SWITCH_STRING_KEY_SIZE);
        if (k < key) lo = mid + 1;
        else hi = mid;
    }
    return 0;
}

// Executes a switch whose operands start at p; returns the code to go on at.
static const unsigned char *do_switch(const unsigned char *p) {
    // The operands are a type byte and three two-byte offsets from the start of the program's
    // code: the table, its end and the default.
    uint8_t type = p[0];
    const unsigned char *code = current_prog->code;
    const unsigned char *table = code + load_short(p + 1);
    const unsigned char *end = code + load_short(p + 3);
    int target = 0;
    if (switch_is_direct(type) || switch_is_int(type)) {
        if (sp->type != T_INT) bad_argument(sp, T_INT, 1, F_SWITCH);
        int32_t v = sp->u.number;
        if (switch_is_direct(type)) {
            int32_t min = load_int(end - SWITCH_DIRECT_MIN_SIZE);
            // Computed in 64 bits, since v - min could overflow an int. With a minimum of 10 the
            // value 12 gives slot 2, read at table + 4; the value 9 gives -1 and goes to the
            // default.
            int64_t slot = int64_t(v) - min;
            int64_t entries = (end - SWITCH_DIRECT_MIN_SIZE - table) / 2;
            if (slot >= 0 && slot < entries) target = load_short(table + 2 * slot);
        } else {
            target = switch_int_search(table, int((end - table) / SWITCH_INT_ENTRY_SIZE), v);
        }
    } else if (switch_is_string(type)) {
        // The integer 0 is allowed in a switch over strings and is searched as key 0.
        uintptr_t key = 0;
        bool known = true;
        if (sp->type == T_STRING) {
            // The table holds addresses of shared strings. A string that findstring does not know
            // cannot be among the cases; known then stops the search, which would otherwise look
            // for the null key that stands for the integer 0.
            const char *s = sp->subtype == STRING_SHARED ? sp->u.string : findstring(sp->u.string);
            key = reinterpret_cast<uintptr_t>(s);
            known = s != nullptr;
        } else if (sp->type != T_INT || sp->u.number != 0) {
            bad_argument(sp, T_STRING, 1, F_SWITCH);
        }
        if (known) target = switch_string_search(table, int((end - table) / SWITCH_STRING_ENTRY_SIZE), key);
    } else {
        fatal("unsupported switch table format.\n");
    }
    // Popped only after the search, because the key may be the address of this very string.
    pop_stack();
    // Both a failed search and a table entry of 0 select the default.
    if (!target) target = load_short(p + 5);
    return code + target;
}

// "<" between two locals, as the loop test does it.
static bool locals_less(svalue_t *a, svalue_t *b) {
    // A destructed object in either local becomes 0 first and is then compared as that number.
    fetch_variable(a);
    fetch_variable(b);
    if (a->type == T_STRING) {
        if (b->type != T_STRING) error("2nd argument to < is not string when the 1st is.\n");
        return strcmp(a->u.string, b->u.string) < 0;
    }
    if (a->type == T_INT || a->type == T_FLOAT) {
        if (b->type != T_INT && b->type != T_FLOAT) error("2nd argument to < is not numeric when the 1st is.\n");
        if (a->type == T_INT && b->type == T_INT) return a->u.number < b->u.number;
        // Mixed operands are compared as floats: 2 < 2.5 holds.
        float x = a->type == T_INT ? float(a->u.number) : a->u.real;
        float y = b->type == T_INT ? float(b->u.number) : b->u.real;
        return x < y;
    }
    error("Bad 1st argument to <.\n");
}

static bool local_less_number(svalue_t *a, int32_t k) {
    if (a->type == T_INT) return a->u.number < k;
    if (a->type == T_FLOAT) return a->u.real < float(k);
    error("Right side of < is a number, left side is not.\n");
}

static void local_increment(svalue_t *a) {
    if (a->type == T_INT) {
        a->u.number = lpc_add(a->u.number, 1);
        // The result is a plain integer, whatever subtype the variable carried before.
        a->subtype = 0;
    } else if (a->type == T_FLOAT) {
        a->u.real += 1.0f;
    } else {
        error("++ of non-numeric argument\n");
    }
}

// Decrements local a; returns whether the value before was non-zero.
static bool local_while_dec(svalue_t *a) {
    if (a->type == T_INT) {
        // The test uses the value before the subtraction: 1 continues the loop and leaves 0, while
        // 0 ends it and leaves -1.
        bool nonzero = a->u.number != 0;
        a->u.number = lpc_sub(a->u.number, 1);
        a->subtype = 0;
        return nonzero;
    }
    if (a->type == T_FLOAT) {
        // A float is rounded to the nearest integer for the test: 0.6 counts as 1 and continues,
        // 0.4 counts as 0 and ends the loop.
        bool nonzero = float_to_int(nearbyint(double(a->u.real))) != 0;
        a->u.real -= 1.0f;
        return nonzero;
    }
    error("-- of non-numeric argument\n");
}

// Checks efun arguments 1..n against the entry's type masks.
static inline void check_efun_args(int token, int n) {
    const instr_t &e = instrs[token];
    if (n > EFUN_CHECKED_ARGS) n = EFUN_CHECKED_ARGS;
    // Located through st_num_arg, which must already be set for this efun.
    svalue_t *first = sp - st_num_arg + 1;
    for (int i = 0; i < n; i++)
        if (!(first[i].type & e.arg_types[i])) bad_argument(&first[i], e.arg_types[i], i + 1, token);
}

// The handler takes its arguments off the stack itself. In contrast to call_efun_pointer nothing
// is pushed for an efun without a value.
static inline void call_efun(int token) {
    efun_func_t handler = efun_table[token - ONEARG_BASE];
    if (!handler) error_missing_efun(token);
    handler();
    // Efuns can take long without charging instructions, so a reading from before the call would
    // be too old.
    forget_profile_reading();
}

static void efunv_count_check(int token) {
    const instr_t &e = instrs[token];
    // Only calls with a variable count come through here; a negative max_args means no upper
    // limit.
    if (st_num_arg < e.min_args) error("Too few arguments to %s().\n", e.name);
    if (e.max_args >= 0 && st_num_arg > e.max_args) error("Too many arguments to %s().\n", e.name);
}

[[noreturn]] static void undefined_function(int slot) {
    program_t *prog = object_program(current_object);
    // The slot belongs to the object's program, but the name is stored with the definition,
    // possibly in an inherited program, so the slot is resolved first.
    function_target_t t = resolve_function_slot(prog, slot);
    error("Undefined function: %s\n", t.prog->defined_functions[t.definition].name);
}

// call_other of a function by name in an object runs the function in the
// caller's instruction loop instead of a nested one: its frame is marked,
// and its return drops the target and the name from under the result, as
// f_call_other does after a nested run. Every other form is f_call_other's.
// Returns the code to go on with.
// The argument count is checked (at least two); an object and a string pass
// the argument type checks, so only the other forms make them.
static inline const unsigned char *call_other_here(const unsigned char *p) {
    // The arguments are the target, the function's name and then those for the function itself,
    // hence st_num_arg - 2 below.
    svalue_t *arg = sp - st_num_arg + 1;
    if (arg[0].type != T_OBJECT || arg[1].type != T_STRING || (current_object->flags & O_DESTRUCTED)) {
        check_efun_args(F_CALL_OTHER, instrs[F_CALL_OTHER].min_args);
        call_efun(F_CALL_OTHER);
        return p;
    }
    call_origin = ORIGIN_CALL_OTHER;
    const unsigned char *code = apply_low_frame(arg[1].u.string, arg[0].u.ob, st_num_arg - 2);
    // Without a function to run only the target and the name are left to pop: the values passed to
    // the function are gone by then. The result is undefined.
    if (!code) {
        pop_2_elems();
        push_undefined();
        return p;
    }
    // Tells do_return to call finish_call_other when this frame ends. The frame has saved pc,
    // which the instruction had already moved past its operands.
    csp->framekind |= FRAME_CALL_OTHER;
    return code;
}

// The end of a call_other run in the caller's loop (see call_other_here).
// The profile reading stays: the return just took it, like a local call's.
static inline void finish_call_other() {
    // The stack holds target, name and result; the result is lifted off, the two below are
    // released and it is put back without a change of its reference count.
    svalue_t result = *sp--;
    pop_2_elems();
    *++sp = result;
}

// Releases a returning frame's locals and arguments (and anything above
// them), keeping the value on top as the result.
static inline void drop_frame_values() {
    // Relies on fp of the returning function, so it has to run before pop_frame.
    svalue_t ret = *sp--;
    while (sp >= fp) pop_stack();
    *++sp = ret;
}

// ---- The loop ----

// Whether the code walker knows the instruction at p (and so its size), for
// every opcode the loop has a handler for; code outside the current
// program's block is not checked.
[[maybe_unused]] static bool instruction_known(const unsigned char *p) {
    if (!current_prog) return true;
    const unsigned char *start = current_prog->code, *end = start + current_prog->code_size;
    return p < start || p >= end || instruction_size(p, end) > 0;
}

// Runs code from the given address until the frame that is current on entry returns. LPC calls
// made on the way push frames in this same loop and do not nest in C++. The result is true only
// when a return was met in a catch frame; the return is then still to be performed.
bool eval_instruction(const unsigned char *code) {
    // do_return leaves the loop at a frame with this mark; frames pushed by call instructions lack
    // it and go on in the loop.
    csp->framekind |= FRAME_RETURN_TO_CALLER;
    const unsigned char *p = code;

    // Opcodes ONEARG_BASE..LAST_ONEARG_TOKEN are one-byte efun calls; the
    // escape tokens above them only ever follow an efun opcode.
    static const void *dispatch[256];
    // Label addresses exist only inside this function, so the table is filled on the first run.
    // Entry 0 is L_ILLEGAL, which makes it a test for a filled table too.
    if (!dispatch[0]) {
        static const void *const base[] = {
            &&L_ILLEGAL,
#define OPCODE(c, name, operands) &&L_##c,
#include "bytecode/instrs.def"
#undef OPCODE
        };
        // Keeps instrs.def in step with the opcode numbers: the list plus entry 0 must end exactly
        // where the one-byte efuns begin.
        static_assert(sizeof base / sizeof base[0] == ONEARG_BASE);
        for (int i = 0; i < 256; i++)
            dispatch[i] = i < ONEARG_BASE ? base[i] : i <= LAST_ONEARG_TOKEN ? &&L_ONEARG : &&L_ILLEGAL;
    }

// Charge the budget, fetch and jump. Handlers find p and pc just past
// their opcode; the budget runs out before an instruction is executed.
#define NEXT()                                                   \
    do {                                                         \
        if (charge_eval_cost()) {                                \
            pc = p + 1;                                          \
            eval_cost_exceeded();                                \
        }                                                        \
        ORVEX_ASSERT(dispatch[*p] == &&L_ILLEGAL || instruction_known(p)); \
        pc = ++p;                                                \
        goto *dispatch[p[-1]];                                   \
    } while (0)

    // The first instruction is charged like the others. NEXT jumps, so control never runs past it.
    NEXT();

L_ILLEGAL:
    // p has already moved past the opcode, so p[-1] is the byte that was fetched.
    error_illegal_instruction(p[-1]);

L_ONEARG: {
    int token = p[-1];
    if (!(sp->type & instrs[token].arg_types[0])) bad_argument(sp, instrs[token].arg_types[0], 1, token);
    st_num_arg = 1;
    call_efun(token);
    NEXT();
}
L_EFUN0:
L_EFUN1:
L_EFUN2:
L_EFUN3: {
    // The argument count is the distance from F_EFUN0, so the four opcodes must stay consecutive:
    // F_EFUN2 gives 2.
    int n = p[-1] - F_EFUN0;
    int token = p[0] + EFUN_ESCAPE_BASE;
    p++;
    // Moved past the operand before the call, because call_other_here pushes a frame that saves pc
    // as the place to return to.
    pc = p;
    st_num_arg = n;
    if (token == F_CALL_OTHER && n >= instrs[F_CALL_OTHER].min_args) {
        p = call_other_here(p);
        NEXT();
    }
    check_efun_args(token, n);
    call_efun(token);
    NEXT();
}
L_EFUNV: {
    int token = p[1] + EFUN_ESCAPE_BASE;
    // The operand counts the written arguments; num_varargs corrects it for expanded arrays. It is
    // cleared before the efun runs, so that calls made by the efun do not add it again.
    st_num_arg = p[0] + num_varargs;
    num_varargs = 0;
    p += 2;
    pc = p;
    if (token == F_CALL_OTHER && st_num_arg >= instrs[F_CALL_OTHER].min_args) {
        p = call_other_here(p);
        NEXT();
    }
    efunv_count_check(token);
    // Optional arguments are left to the efun itself; only the required ones are checked.
    check_efun_args(token, instrs[token].min_args);
    call_efun(token);
    NEXT();
}
L_POP:
    pop_stack();
    NEXT();
L_PUSH:
    // Two int operands, a local and a number or two locals, and the
    // integer operator or compare-and-branch that takes them run here as
    // one step; the operator is charged like any instruction.
    if (p[0] == 2 && (p[1] & PUSH_WHAT) == PUSH_LOCAL && fp[p[1] & PUSH_MASK].type == T_INT) {
        int32_t a = fp[p[1] & PUSH_MASK].u.number, b;
        if ((p[2] & PUSH_WHAT) == PUSH_NUMBER) {
            b = p[2] & PUSH_MASK;
        } else if ((p[2] & PUSH_WHAT) == PUSH_LOCAL && fp[p[2] & PUSH_MASK].type == T_INT) {
            b = fp[p[2] & PUSH_MASK].u.number;
        } else {
            goto grouped;
        }
        // The count, two items and the operator take four bytes, so q is the code after the
        // operator. It points to the offset if the operator is a branch.
        const unsigned char *q = p + 4;
// If the charge for the operator uses up the budget, the operands are pushed the ordinary way and
// the NEXT after that raises the error at the operator itself. Otherwise, with a local of 7, the
// number 3 and F_SUBTRACT, only the result 4 is pushed.
#define PAIR_RESULT(expr)                            if (charge_eval_cost()) goto grouped;            check_stack_room(2);                             *++sp = make_int_svalue(int32_t(expr));          p = q;                                           NEXT();
#define PAIR_BRANCH(test, target)                    if (charge_eval_cost()) goto grouped;            check_stack_room(2);                             p = (a test b) ? target(q) : q + 2;              NEXT();
        switch (p[3]) {
        case F_ADD:
            PAIR_RESULT(lpc_add(a, b))
        case F_SUBTRACT:
            PAIR_RESULT(lpc_sub(a, b))
        case F_MOD:
            // True for b = 0 and b = -1, where b + 1 is 1 or 0 as an unsigned number. Division by
            // 0 and INT_MIN % -1 are undefined in C++, so these go through the ordinary push and
            // f_mod. The break comes before the extra charge is made.
            if (uint32_t(b) + 1u <= 1u) break;
            PAIR_RESULT(a % b)
        case F_LT:
            PAIR_RESULT(a < b)
        case F_LE:
            PAIR_RESULT(a <= b)
        case F_GT:
            PAIR_RESULT(a > b)
        case F_GE:
            PAIR_RESULT(a >= b)
        case F_EQ:
            PAIR_RESULT(a == b)
        case F_NE:
            PAIR_RESULT(a != b)
        case F_BRANCH_GE:
            PAIR_BRANCH(>=, branch_forward)
        case F_BRANCH_LE:
            PAIR_BRANCH(<=, branch_forward)
        case F_BRANCH_NE:
            PAIR_BRANCH(!=, branch_forward)
        case F_BRANCH_EQ:
            PAIR_BRANCH(==, branch_forward)
        case F_BBRANCH_LT:
            PAIR_BRANCH(<, branch_backward)
        }
#undef PAIR_RESULT
#undef PAIR_BRANCH
    }
grouped:
    // Reached also when the following opcode has no case above; nothing has been pushed or skipped
    // at that point.
    p = grouped_push(p);
    NEXT();
L_NUMBER:
    check_stack_room(1);
    *++sp = make_int_svalue(load_int(p));
    p += 4;
    NEXT();
L_REAL:
    check_stack_room(1);
    push_slot(T_FLOAT, 0)->u.real = load_real(p);
    p += 4;
    NEXT();
L_BYTE:
    check_stack_room(1);
    *++sp = make_int_svalue(*p++);
    NEXT();
// The operand is an unsigned byte that is negated: 5 pushes -5, and the range is -255 to 0.
L_NBYTE:
    check_stack_room(1);
    *++sp = make_int_svalue(-int32_t(*p++));
    NEXT();
L_STRING:
    check_stack_room(1);
    push_shared_string(current_prog->strings[load_short(p)]);
    p += 2;
    NEXT();
L_SHORT_STRING:
    check_stack_room(1);
    push_shared_string(current_prog->strings[*p++]);
    NEXT();
L_CONST0:
    check_stack_room(1);
    *++sp = const0;
    NEXT();
L_CONST1:
    check_stack_room(1);
    *++sp = const1;
    NEXT();
L_AGGREGATE:
    make_aggregate(load_short(p));
    p += 2;
    NEXT();
L_AGGREGATE_ASSOC:
    make_aggregate_assoc(load_short(p));
    p += 2;
    NEXT();

L_BRANCH_WHEN_ZERO:
    // Only the integer 0 counts as false. Values of other types, the float 0.0 included, are true,
    // so they are released and the branch is not taken. The offset takes two bytes, which p + 2
    // skips.
    if (sp->type == T_INT) {
        int32_t v = (sp--)->u.number;
        p = v == 0 ? branch_forward(p) : p + 2;
    } else {
        pop_stack();
        p += 2;
    }
    NEXT();
L_BRANCH_WHEN_NON_ZERO:
    if (sp->type == T_INT) {
        int32_t v = (sp--)->u.number;
        p = v != 0 ? branch_forward(p) : p + 2;
    } else {
        pop_stack();
        // A value that is not an integer counts as true and always branches.
        p = branch_forward(p);
    }
    NEXT();
L_BRANCH:
    p = branch_forward(p);
    NEXT();
L_BBRANCH_WHEN_ZERO:
    if (sp->type == T_INT) {
        int32_t v = (sp--)->u.number;
        p = v == 0 ? branch_backward(p) : p + 2;
    } else {
        pop_stack();
        p += 2;
    }
    NEXT();
L_BBRANCH_WHEN_NON_ZERO:
    if (sp->type == T_INT) {
        int32_t v = (sp--)->u.number;
        p = v != 0 ? branch_backward(p) : p + 2;
    } else {
        pop_stack();
        p = branch_backward(p);
    }
    NEXT();
L_BBRANCH:
    p = branch_backward(p);
    NEXT();

// The left operand lies below the right one. For two integers nothing needs releasing and both are
// dropped at once; otherwise the operator function leaves an integer, which is read and dropped.
#define COMPARE_BRANCH(test, slow_op, target)                              \
    {                                                                      \
        bool taken;                                                        \
        if (sp->type == T_INT && (sp - 1)->type == T_INT) {                \
            taken = (sp - 1)->u.number test sp->u.number;                  \
            sp -= 2;                                                       \
        } else {                                                           \
            slow_op;                                                       \
            taken = sp->u.number != 0;                                     \
            sp--;                                                          \
        }                                                                  \
        p = taken ? target(p) : p + 2;                                     \
        NEXT();                                                            \
    }
L_BRANCH_NE:
    COMPARE_BRANCH(!=, f_ne(), branch_forward)
L_BRANCH_GE:
    COMPARE_BRANCH(>=, f_compare(F_GE), branch_forward)
L_BRANCH_LE:
    COMPARE_BRANCH(<=, f_compare(F_LE), branch_forward)
L_BRANCH_EQ:
    COMPARE_BRANCH(==, f_eq(), branch_forward)
L_BBRANCH_LT:
    COMPARE_BRANCH(<, f_compare(F_LT), branch_backward)
#undef COMPARE_BRANCH

L_FOREACH:
    foreach_start(p);
    // Skips the flags and one variable byte, or two for a mapping.
    p += (p[0] & FOREACH_MAPPING) ? 3 : 2;
    NEXT();
L_NEXT_FOREACH:
    p = foreach_next() ? branch_backward(p) : p + 2;
    NEXT();
// Leaves a loop early; when the count runs out, foreach_next has already removed the state.
L_EXIT_FOREACH:
    foreach_exit();
    NEXT();

L_LOOP_COND_LOCAL: {
    bool taken = (fp[p[0]].type == T_INT && fp[p[1]].type == T_INT) ? fp[p[0]].u.number < fp[p[1]].u.number
                                                                   : locals_less(fp + p[0], fp + p[1]);
    // Two local numbers precede the two-byte offset, so the offset starts at p + 2 and the next
    // instruction at p + 4.
    p = taken ? branch_backward(p + 2) : p + 4;
    NEXT();
}
L_LOOP_COND_NUMBER: {
    svalue_t *a = fp + p[0];
    int32_t k = load_int(p + 1);
    bool taken = a->type == T_INT ? a->u.number < k : local_less_number(a, k);
    // One byte for the local, four for the number and two for the offset make seven.
    p = taken ? branch_backward(p + 5) : p + 7;
    NEXT();
}
L_LOOP_INCR: {
    svalue_t *a = fp + p[0];
    if (a->type == T_INT) {
        a->u.number = lpc_add(a->u.number, 1);
        a->subtype = 0;
    } else {
        local_increment(a);
    }
    p++;
    // The loop test that follows runs as part of this instruction.
    if (*p == F_LOOP_COND_LOCAL) {
        // Does what NEXT would do for the opcode, except for the charge: an increment and its loop
        // test cost one unit together.
        pc = ++p;
        goto L_LOOP_COND_LOCAL;
    }
    if (*p == F_LOOP_COND_NUMBER) {
        pc = ++p;
        goto L_LOOP_COND_NUMBER;
    }
    NEXT();
}
L_WHILE_DEC: {
    svalue_t *a = fp + p[0];
    bool taken;
    if (a->type == T_INT) {
        // The old value decides, so while (i--) with i = 3 runs the body three times and leaves
        // -1.
        taken = a->u.number != 0;
        a->u.number = lpc_sub(a->u.number, 1);
        a->subtype = 0;
    } else {
        taken = local_while_dec(a);
    }
    p = taken ? branch_backward(p + 1) : p + 3;
    NEXT();
}
L_LOR:
    // A left side of 0 is dropped and the right side is evaluated; otherwise the left value stays
    // on the stack as the result and the right side is skipped.
    if (sp->type == T_INT && sp->u.number == 0) {
        sp--;
        p += 2;
    } else {
        p = branch_forward(p);
    }
    NEXT();
L_LAND:
    // The mirror image of the case above: 0 stays as the result, and another value is released
    // before the right side runs.
    if (sp->type == T_INT && sp->u.number == 0) {
        p = branch_forward(p);
    } else {
        pop_stack();
        p += 2;
    }
    NEXT();

L_CATCH: {
    // Kept as an offset and added to the code address read after the body, not as a pointer held
    // across it.
    size_t continuation = size_t(branch_forward(p) - current_prog->code);
    pc = p;
    bool returned = do_catch(p + 2);
    forget_profile_reading();
    if (returned) {
        // do_catch has left pc at the return instruction and popped the catch frame, so the same
        // instruction now runs again in the function's own frame.
        p = pc;
    } else {
        p = current_prog->code + continuation;
    }
    NEXT();
}
// The body ended normally. The frame pushed by do_catch is popped here, 0 is the result of the
// catch, and leaving the loop brings control back to do_catch.
L_END_CATCH:
    catch_value = const0;
    pop_frame();
    *++sp = const0;
    return false;

L_TIME_EXPRESSION: {
    // The start time goes on the stack as two integers, seconds and microseconds, because one
    // 32-bit integer cannot hold it.
    check_stack_room(2);
    int64_t now = get_usec_clock();
    *++sp = make_int_svalue(int32_t(now / 1000000));
    *++sp = make_int_svalue(int32_t(now % 1000000));
    NEXT();
}
L_END_TIME_EXPRESSION: {
    int64_t now = get_usec_clock();
    // Rebuilt in 64 bits, as the product exceeds 32 bits. A start at 100 s and 900000 us and an
    // end at 102 s and 100000 us give 1200000.
    int64_t then = int64_t(sp[-1].u.number) * 1000000 + sp->u.number;
    sp--;
    *sp = make_int_svalue(int32_t(now - then));
    NEXT();
}
L_SWITCH:
    pc = p;
    p = do_switch(p);
    NEXT();

L_CALL: {
    // Gives a slot in the object's whole program, which is why the lookup uses
    // current_object->prog and not current_prog. A redefinition in an inheriting program is found
    // this way.
    int slot = load_short(p) + function_index_offset;
    int num_arg = p[2] + num_varargs;
    p += 3;
    // push_frame saves pc as the return address, so it must already lie past the three operand
    // bytes.
    pc = p;
    program_t *prog = current_object->prog;
    uint16_t flags = prog->function_flags[slot];
    if (flags & FN_UNDEFINED) undefined_function(slot);
    // Used in place of push_control_stack to keep the clock reading, which a call and a return
    // close together can share.
    push_frame(FRAME_FUNCTION);
    caller_type = ORIGIN_LOCAL;
    csp->num_local_variables = num_arg;
    num_varargs = 0;
    // The slot already counts from the start of the object's program; enter_function adds the
    // offsets of the defining program to these zeros.
    function_index_offset = 0;
    variable_index_offset = 0;
    function_def_t *def = enter_function(resolve_slot(prog, slot), flags & FN_TRUE_VARARGS);
    // current_prog is now the defining program, and the address is relative to its code.
    p = current_prog->code + def->address;
    NEXT();
}
L_CALL_INHERITED: {
    int inh = p[0];
    int slot = load_short(p + 1);
    int num_arg = p[3] + num_varargs;
    p += 4;
    pc = p;
    push_frame(FRAME_FUNCTION);
    caller_type = ORIGIN_LOCAL;
    csp->num_local_variables = num_arg;
    num_varargs = 0;
    const inherit_entry_t &ie = current_prog->inherits[inh];
    program_t *prog = ie.program;
    // The slot is numbered within the inherited program, so the offsets are extended by that
    // program's place in the current one and not reset as in L_CALL.
    function_index_offset += ie.function_offset;
    variable_index_offset += ie.variable_offset;
    function_def_t *def = enter_function(resolve_slot(prog, slot), prog->function_flags[slot] & FN_TRUE_VARARGS);
    p = current_prog->code + def->address;
    NEXT();
}
L_RETURN:
    if ((csp->framekind & FRAME_KIND_MASK) == FRAME_CATCH) {
        // Leave the catch body; do_catch pops it and the return is redone.
        pc = p - 1;
        return true;
    }
    if (csp->num_local_variables > 0) drop_frame_values();
    goto do_return;
L_RETURN_ZERO:
    if ((csp->framekind & FRAME_KIND_MASK) == FRAME_CATCH) {
        // As for L_RETURN: pc goes back to the opcode so that the return runs again once the catch
        // frame is gone.
        pc = p - 1;
        return true;
    }
    while (sp >= fp) pop_stack();
    *++sp = const0;
do_return: {
    // Copied first, because pop_frame moves csp to the caller's frame.
    uint16_t kind = csp->framekind;
    pop_frame();
    // The frame was entered from C++ code, which now finds the result on top of the stack.
    if (kind & FRAME_RETURN_TO_CALLER) return false;
    if (kind & FRAME_CALL_OTHER) finish_call_other();
    // pop_frame has restored the caller's pc, the code after its call instruction.
    p = pc;
    NEXT();
}

// The left operand lies below the right one, and the result overwrites it: 3 below 5 with "<"
// leaves 1. Integers own nothing, so the upper slot is simply dropped.
#define FAST_COMPARE(test, slow)                                        \
    if (sp->type == T_INT && (sp - 1)->type == T_INT) {                 \
        sp--;                                                           \
        *sp = make_int_svalue(sp->u.number test(sp + 1)->u.number);     \
    } else {                                                            \
        slow;                                                           \
    }                                                                   \
    NEXT();
L_EQ:
    FAST_COMPARE(==, f_eq())
L_NE:
    FAST_COMPARE(!=, f_ne())
L_LE:
    FAST_COMPARE(<=, f_compare(F_LE))
L_LT:
    FAST_COMPARE(<, f_compare(F_LT))
L_GE:
    FAST_COMPARE(>=, f_compare(F_GE))
L_GT:
    FAST_COMPARE(>, f_compare(F_GT))
#undef FAST_COMPARE

L_INC:
    if (sp->u.lvalue->type == T_INT) {
        svalue_t *t = sp->u.lvalue;
        t->u.number = lpc_add(t->u.number, 1);
        t->subtype = 0;
        sp--;
        // Comes after the last use of t; keep that order.
        release_lvalue_hold();
        NEXT();
    }
    f_inc_dec(F_INC);
    NEXT();
L_DEC:
    if (sp->u.lvalue->type == T_INT) {
        svalue_t *t = sp->u.lvalue;
        t->u.number = lpc_sub(t->u.number, 1);
        t->subtype = 0;
        sp--;
        release_lvalue_hold();
        NEXT();
    }
    f_inc_dec(F_DEC);
    NEXT();
L_PRE_INC:
L_POST_INC:
L_PRE_DEC:
L_POST_DEC:
    f_inc_dec(p[-1]);
    NEXT();

L_TRANSFER_LOCAL: {
    // The value moves to the stack with its reference and the local becomes 0. No count changes,
    // so a value held only by this local still has a single holder.
    svalue_t *v = fetch_variable(fp + *p++);
    check_stack_room(1);
    *++sp = *v;
    *v = const0;
    NEXT();
}
L_LOCAL: {
    svalue_t *v = fetch_variable(fp + *p++);
    push_copy(v);
    NEXT();
}
L_LOCAL_LVALUE: {
    // "local += int" as a statement runs here together with the (void)+=
    // that follows, which is charged like any instruction.
    svalue_t *local = fp + p[0];
    // The charge stands last in the condition, so it is made only when the other tests pass. If it
    // uses up the budget, the lvalue is pushed as usual and the next NEXT raises the error at the
    // assignment.
    if (p[1] == F_VOID_ADD_EQ && local->type == T_INT && sp->type == T_INT && !charge_eval_cost()) {
        local->u.number = lpc_add(local->u.number, sp->u.number);
        local->subtype = 0;
        sp--;
        release_lvalue_hold();
        // Skips the local's number and the opcode of the assignment. No lvalue was pushed, so only
        // the added value had to be dropped.
        p += 2;
        NEXT();
    }
    check_stack_room(1);
    push_lvalue(local);
    p++;
    NEXT();
}
L_GLOBAL: {
    svalue_t *v = fetch_variable(global_slot(*p++));
    push_copy(v);
    NEXT();
}
L_GLOBAL_LVALUE:
    check_stack_room(1);
    push_lvalue(global_slot(*p++));
    NEXT();
L_MEMBER:
    f_member(*p++);
    NEXT();
L_MEMBER_LVALUE:
    f_member_lvalue(*p++);
    NEXT();
L_INDEX:
    if (sp->type == T_ARRAY && (sp - 1)->type == T_INT) {
        array_t *a = sp->u.arr;
        int32_t i = (sp - 1)->u.number;
        // Negative or too large indexes go to f_index, and so do objects, which may have been
        // destructed and are not examined here.
        if (i >= 0 && i < a->size && a->item[i].type != T_OBJECT) {
            svalue_t r;
            // Copied with a reference of its own before free_array, which may free the array and
            // its elements.
            assign_svalue_no_free(&r, &a->item[i]);
            sp--;
            free_array(a);
            *sp = r;
            NEXT();
        }
    }
    f_index();
    NEXT();
L_INDEX_LVALUE:
    f_index_lvalue(false);
    NEXT();
L_RINDEX:
    f_rindex();
    NEXT();
L_RINDEX_LVALUE:
    f_index_lvalue(true);
    NEXT();
L_NN_RANGE:
L_RN_RANGE:
L_RR_RANGE:
L_NR_RANGE:
L_NE_RANGE:
L_RE_RANGE:
    f_range(p[-1]);
    NEXT();
L_NN_RANGE_LVALUE:
L_RN_RANGE_LVALUE:
L_RR_RANGE_LVALUE:
L_NR_RANGE_LVALUE:
    f_range_lvalue(p[-1]);
    NEXT();

L_ADD_EQ:
    f_add_eq(true);
    NEXT();
L_VOID_ADD_EQ: {
    svalue_t *t = sp->u.lvalue;
    // The lvalue is on top and the value to add below it. As a statement the assignment leaves no
    // result, so both slots are dropped.
    if (t->type == T_INT && (sp - 1)->type == T_INT) {
        t->u.number = lpc_add(t->u.number, (sp - 1)->u.number);
        t->subtype = 0;
        sp -= 2;
        release_lvalue_hold();
        NEXT();
    }
    f_add_eq(false);
    NEXT();
}
L_SUB_EQ:
L_AND_EQ:
L_OR_EQ:
L_XOR_EQ:
L_LSH_EQ:
L_RSH_EQ:
L_MULT_EQ:
L_DIV_EQ:
L_MOD_EQ:
    f_op_eq(p[-1]);
    NEXT();
L_ASSIGN:
    f_assign();
    NEXT();
L_VOID_ASSIGN: {
    svalue_t *t = sp->u.lvalue;
    // The plain move is taken only if the target's old value needs no freeing and is no special
    // lvalue, the new value is valid and lvalue_hold holds an integer. The other cases go to
    // f_void_assign.
    if (!(t->type & (T_STRING | T_REFED | T_LVALUE_BYTE | T_LVALUE_RANGE | T_ERROR_HANDLER)) &&
        (sp - 1)->type != T_INVALID && lvalue_hold.type == T_INT) {
        *t = sp[-1];
        sp -= 2;
        NEXT();
    }
    f_void_assign();
    NEXT();
}
L_VOID_ASSIGN_LOCAL: {
    svalue_t *t = fp + *p++;
    // An invalid value is dropped and the local keeps what it had.
    if (sp->type == T_INVALID) {
        sp--;
        NEXT();
    }
    // The old value is set aside and freed last, when the local already holds the new one, so the
    // local never refers to a freed value.
    svalue_t old = *t;
    *t = *sp--;
    free_svalue(&old, "assign_local");
    NEXT();
}

L_ADD:
    if (sp->type == T_INT && (sp - 1)->type == T_INT) {
        sp--;
        sp->u.number = lpc_add(sp->u.number, (sp + 1)->u.number);
        sp->subtype = 0;
        NEXT();
    }
    f_add();
    NEXT();
L_SUBTRACT:
    if (sp->type == T_INT && (sp - 1)->type == T_INT) {
        sp--;
        sp->u.number = lpc_sub(sp->u.number, (sp + 1)->u.number);
        sp->subtype = 0;
        NEXT();
    }
    f_subtract();
    NEXT();
// Two integers on top: the result replaces them, computed inline.
#define INT_BINARY(expr, slow)                                          \
    if (sp->type == T_INT && (sp - 1)->type == T_INT) {                 \
        uint32_t a = uint32_t((sp - 1)->u.number), b = uint32_t(sp->u.number); \
        (void)a;                                                        \
        (void)b;                                                        \
        sp--;                                                           \
        sp->u.number = int32_t(expr);                                   \
        sp->subtype = 0;                                                \
        NEXT();                                                         \
    }                                                                   \
    slow();                                                             \
    NEXT();
L_MULTIPLY:
    // Multiplied as unsigned numbers, so an overflow wraps modulo 2^32: 65536 * 65536 gives 0.
    INT_BINARY(a * b, f_multiply)
// Division and modulus inline for integers with a divisor other than 0
// and -1 (those take the checked path).
#define INT_DIVISION(op, slow)                                                                \
    if (sp->type == T_INT && (sp - 1)->type == T_INT && uint32_t(sp->u.number) + 1u > 1u) { \
        sp--;                                                                                 \
        sp->u.number = sp->u.number op(sp + 1)->u.number;                                     \
        sp->subtype = 0;                                                                      \
        NEXT();                                                                               \
    }                                                                                         \
    slow();                                                                                   \
    NEXT();
L_DIVIDE:
    // INT_MIN / -1 does not fit in an int and a divisor of 0 is undefined, which is why both
    // divisors are left to f_divide. The inline form truncates toward zero: -7 / 2 gives -3.
    INT_DIVISION(/, f_divide)
L_MOD:
    // The remainder takes the sign of the left operand: -7 % 2 gives -1.
    INT_DIVISION(%, f_mod)
#undef INT_DIVISION
L_AND:
    INT_BINARY(a & b, f_and)
L_OR:
    INT_BINARY(a | b, f_or)
L_XOR:
    INT_BINARY(a ^ b, f_xor)
L_LSH:
    // Only the low five bits of the count are used, as a shift by 32 or more is undefined in C++;
    // a count of 33 shifts by 1.
    INT_BINARY(a << (b & 31), f_lsh)
L_RSH:
    // The left side is made signed again, so that the sign is kept: -8 >> 1 gives -4.
    INT_BINARY(int32_t(a) >> (b & 31), f_rsh)
#undef INT_BINARY
L_NOT:
    f_not();
    NEXT();
L_NEGATE:
    f_negate();
    NEXT();
L_COMPL:
    f_compl();
    NEXT();

L_FUNCTION_CONSTRUCTOR:
    pc = p;
    // The returned address lies past the body of a functional or anonymous function, so the body
    // does not run here.
    p = function_constructor(p);
    forget_profile_reading();
    NEXT();
L_SIMUL_EFUN: {
    int index = load_short(p);
    int num_arg = p[2] + num_varargs;
    // Cleared before the call, or the first call instruction of the called function would add it
    // to its own count.
    num_varargs = 0;
    p += 3;
    pc = p;
    call_simul_efun(index, num_arg);
    forget_profile_reading();
    NEXT();
}
L_SSCANF:
    if (!eval_hooks.sscanf) error_missing_efun(F_SSCANF);
    eval_hooks.sscanf(*p++);
    forget_profile_reading();
    NEXT();
L_PARSE_COMMAND: {
    if (!eval_hooks.parse_command) error_missing_efun(F_PARSE_COMMAND);
    int num_lvalues = *p++;
    // Set past the operand before the hook runs, so that code outside the loop sees the right
    // position.
    pc = p;
    eval_hooks.parse_command(num_lvalues);
    forget_profile_reading();
    NEXT();
}
L_NEW_CLASS:
    {
        int members = current_prog->classes[*p++].member_count;
        // The members' values stay in the slots just above the lowered sp, where
        // allocate_class_from reads them; the push after it reuses the first of these slots.
        sp -= members;
        push_refed_class(allocate_class_from(members, sp + 1));
    }
    NEXT();
L_NEW_EMPTY_CLASS:
    check_stack_room(1);
    push_refed_class(allocate_class_by_size(current_prog->classes[*p++].member_count));
    NEXT();
L_EXPAND_VARARGS:
    expand_varargs(*p++);
    NEXT();
#undef NEXT
}

void init_interpreter() {
    init_profile_clock();
    // The value stack is only positioned, not emptied, so this belongs at start-up and not in the
    // middle of a run.
    reset_machine(1);
}

// Connects error() to the handler that reports and unwinds, and the release of function pointers
// to dealloc_funp; needed before LPC code runs.
void install_interpreter_hooks() {
    install_error_reporting();
    value_hooks.dealloc_funp = dealloc_funp;
}
