// Calls by name. A name is looked up per program through a 2048-slot cache
// keyed by the name's address and the program's id; a slot remembers either
// where the function is defined or that the program lacks it. Shadows are
// tried from the top of the chain down, and static and private functions
// are reachable only from their own object and from the driver.
#include "interpreter/apply.h"

#include <cstdio>
#include <cstring>

#include "bytecode/program.h"
#include "core/error.h"
#include "core/process.h"
#include "interpreter/guarded_call.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "values/array.h"
#include "values/object.h"
#include "values/stralloc.h"

// Turns a function name and an object into a running interpreter frame. Callers such as apply and
// call_all_other set call_origin and leave the arguments on the stack; apply_low_frame takes both,
// walks the shadow chain, resolves the name through the cache and pushes a frame, whose code
// apply_low then runs. The result stays on the stack until apply moves it into apply_ret_value.
// The driver's own calls skip names and build a frame from a slot number. The queries
// function_exists and is_static search the program directly, past both cache and shadows.
uint16_t call_origin;
svalue_t apply_ret_value;

uint32_t apply_low_call_others;
uint32_t apply_low_cache_hits;
uint32_t apply_low_slots_used;
uint32_t apply_low_collisions;

constexpr uintptr_t APPLY_CACHE_MASK = APPLY_CACHE_SIZE - 1;

// An entry takes no reference on either program. A hit is accepted when id, prog and the name's
// text agree, so a stale entry is simply missed and then overwritten.
struct cache_entry_t {
    uint32_t id;           // id_number of the object's program; 0 = never used
    program_t *prog;       // the object's program
    program_t *def_prog;   // program defining the function; null = name absent
    int index;             // record in def_prog->defined_functions
    char *name;            // counted reference only when def_prog is null
    uint16_t num_args;
    uint16_t num_locals;
    int function_offset;
    int variable_offset;
};

static cache_entry_t cache[APPLY_CACHE_SIZE];

// Modifiers that hide a function from calls made by other objects.
constexpr uint16_t CALL_HIDDEN_MODIFIERS = MOD_STATIC | MOD_PRIVATE;

// The shift folds higher address bits into the index. With name at 0x5000 and id 3, 0x5000 ^ 3 ^
// 0xA is 0x5009, which masks to slot 9; without the shift this address would add nothing. Equal
// texts at different addresses can take different slots.
static inline size_t cache_slot(const char *name, const program_t *prog) {
    uintptr_t a = reinterpret_cast<uintptr_t>(name);
    return (a ^ prog->id_number ^ (a >> APPLY_CACHE_BITS)) & APPLY_CACHE_MASK;
}

// Searches depth first, the program's own definitions before its inherits. Offsets start at 0
// where the function is found and grow as the recursion returns: through inherits at function
// offsets 4 and then 10 the result is 14.
bool find_function_by_name(program_t *prog, const char *name, bool apply_path, function_lookup_t *out) {
    int i = find_defined_function(prog, name);
    if (i >= 0) {
        uint16_t flags = prog->function_flags[prog->defined_functions[i].slot];
        uint16_t unusable = FN_UNDEFINED | FN_PROTOTYPE | (apply_path ? uint16_t(FN_INHERITED) : uint16_t(0));
        if (!(flags & unusable)) {
            out->prog = prog;
            out->index = i;
            out->function_offset = 0;
            out->variable_offset = 0;
            return true;
        }
        // An own record that is only a prototype or undefined ends the search, so an inherited
        // function of that name is not found behind it. Only a record marked inherited lets the
        // search go on.
        if (!(flags & FN_INHERITED)) return false;
    }
    // Going from the last inherit to the first makes a later inherit win when several define the
    // name.
    for (int k = prog->num_inherits - 1; k >= 0; k--) {
        const inherit_entry_t &inh = prog->inherits[k];
        if (!find_function_by_name(inh.program, name, apply_path, out)) continue;
        out->function_offset += inh.function_offset;
        // Outside the apply path variable_offset stays 0 and must not be used; function_exists and
        // is_static read only the function offset.
        if (apply_path) out->variable_offset += inh.variable_offset;
        return true;
    }
    return false;
}

// Fills cache entry e for (name, prog) after a miss.
static void fill_cache_entry(cache_entry_t *e, const char *name, program_t *prog) {
    if (e->id) {
        apply_low_collisions++;
        // An entry for an absent name owns its text and must release it before being overwritten.
        // One for a found function borrows the text from the function record.
        if (!e->def_prog) free_string(e->name);
    } else {
        apply_low_slots_used++;
    }
    e->id = prog->id_number;
    e->prog = prog;
    // A name without a shared copy is recorded as absent without searching any program.
    char *shared = findstring(name);
    function_lookup_t found;
    if (shared && find_function_by_name(prog, shared, true, &found)) {
        const function_def_t &def = found.prog->defined_functions[found.index];
        function_slot_t slot = find_func_entry(found.prog, def.slot);
        e->def_prog = found.prog;
        e->index = found.index;
        e->name = def.name;
        e->num_args = slot.def.num_args;
        e->num_locals = slot.def.num_locals;
        e->function_offset = found.function_offset;
        e->variable_offset = found.variable_offset;
        return;
    }
    e->def_prog = nullptr;
    // No function record holds this text, so the entry keeps its own reference; later lookups
    // compare against it after the caller's string may be gone.
    e->name = shared ? ref_string(shared) : make_shared_string(name);
}

// The object a call to ob reaches first: the top of ob's shadow chain, or,
// when the caller is itself a shadow in that chain, the object just below it.
static inline object_t *shadow_target(object_t *ob) {
    while (ob->shadowed && ob->shadowed != current_object) ob = ob->shadowed;
    return ob;
}

const unsigned char *apply_low_frame(const char *name, object_t *ob, int num_arg) {
    uint16_t origin = call_origin ? call_origin : uint16_t(ORIGIN_DRIVER);
    // Cleared at once, so that calls made later without an origin count as driver calls.
    call_origin = 0;
    ob->flags &= ~O_RESET_STATE;
    ob->time_of_ref = int32_t(current_time);
    if (ob->shadowed) ob = shadow_target(ob);
    for (; ob; ob = ob->shadowing) {
        program_t *prog = object_program(ob);
        apply_low_call_others++;
        cache_entry_t *e = &cache[cache_slot(name, prog)];
        // The address test is the quick path. The text comparison is needed because the slot comes
        // from the caller's pointer, while a found entry keeps the defining program's pointer.
        if (e->id == prog->id_number && e->prog == prog && (e->name == name || !strcmp(e->name, name))) {
            apply_low_cache_hits++;
        } else {
            fill_cache_entry(e, name, prog);
        }
        // Absence here only rules out this object; the loop moves on to the one it shadows.
        if (!e->def_prog) continue;
        const function_def_t &def = e->def_prog->defined_functions[e->index];
        // The modifiers are read from the object's own program at the combined slot, not from the
        // defining program. Offset 14 and slot 3 give runtime slot 17.
        int runtime_slot = e->function_offset + def.slot;
        uint16_t flags = prog->function_flags[runtime_slot];
        // A hidden function is passed over like a missing one, so an object further down the chain
        // can still answer. current_object is still the caller here.
        if ((flags & CALL_HIDDEN_MODIFIERS) && ob != current_object &&
            !(origin & (ORIGIN_DRIVER | ORIGIN_CALL_OUT)))
            continue;
        // The frame must be pushed first: csp refers to the new frame from here on, and the
        // registers are then set for the callee.
        push_control_stack(FRAME_FUNCTION | FRAME_OBJECT_CHANGED);
        current_prog = e->def_prog;
        caller_type = origin;
        csp->num_local_variables = num_arg;
        function_index_offset = e->function_offset;
        variable_index_offset = e->variable_offset;
        csp->func_index = e->index;
        csp->start_ticks = get_frame_clock();
        e->def_prog->defined_functions[e->index].calls++;
        if (flags & FN_TRUE_VARARGS)
            setup_varargs_variables(num_arg, e->num_locals, e->num_args);
        else if (num_arg != e->num_args || e->num_locals)
            setup_variables(num_arg, e->num_locals, e->num_args);
        else
            fp = sp - num_arg + 1;  // exactly the declared arguments and no locals
        previous_ob = current_object;
        current_object = ob;
        return current_prog->code + def.address;
    }
    pop_n_elems(num_arg);
    return nullptr;
}

int apply_low(const char *name, object_t *ob, int num_arg) {
    const unsigned char *code = apply_low_frame(name, ob, num_arg);
    if (!code) return 0;
    eval_instruction(code);
    return 1;
}

svalue_t *apply(const char *name, object_t *ob, int num_arg, int origin) {
    call_origin = uint16_t(origin);
    if (!apply_low(name, ob, num_arg)) return nullptr;
    // The previous result is released only after a successful call, and the new one is moved off
    // the stack without changing its count.
    free_svalue(&apply_ret_value, "apply");
    apply_ret_value = *sp--;
    return &apply_ret_value;
}

svalue_t *safe_apply(const char *name, object_t *ob, int num_arg, int origin) {
    if (ob->flags & O_DESTRUCTED) {
        // The arguments are popped here too, so the caller finds the same stack depth on this
        // path.
        pop_n_elems(num_arg);
        return nullptr;
    }
    return call_guarded(num_arg, [&] { return apply(name, ob, num_arg, origin); });
}

// Holds a counted shared copy of a function name while calls run that could
// release the text it was taken from.
struct name_hold_t {
    char *name;
    explicit name_hold_t(const char *text) : name(make_shared_string(text)) {}
    ~name_hold_t() { free_string(name); }
};

// The caller must keep targets alive throughout, since it is read again after each call. A target
// that is unusable or lacks the function leaves its result element as allocated.
array_t *call_all_other(array_t *targets, const char *fname, int num_arg) {
    name_hold_t hold(fname);
    const char *name = hold.name;
    array_t *ret = allocate_array(targets->size);
    check_stack_room(1);
    // The result array sits on the stack during the calls, so an error in one of them releases it.
    // The arguments now lie just below it: with two of them, the first is at sp - 2.
    push_refed_array(ret);
    svalue_t *args = sp - num_arg;
    for (int i = 0; i < targets->size; i++) {
        svalue_t *v = &targets->item[i];
        object_t *ob;
        if (v->type == T_OBJECT) {
            ob = v->u.ob;
            if (ob->flags & O_DESTRUCTED) continue;
        } else if (v->type == T_STRING) {
            ob = eval_hooks.find_visible_object(v->u.string);
            if (!ob) continue;
        } else {
            continue;
        }
        // Each call consumes its arguments and the origin, so both are supplied afresh for each
        // target.
        push_some_svalues(args, num_arg);
        call_origin = ORIGIN_CALL_OTHER;
        if (!apply_low(name, ob, num_arg)) continue;
        ret->item[i] = *sp--;
    }
    // Dropped without a free, because this reference is the one handed to the caller.
    sp--;
    pop_n_elems(num_arg);
    return ret;
}

// Pushes a driver frame for runtime slot `slot` of ob's program, with the
// num_arg values on top of the stack as arguments, and runs it; the result
// is left on the stack.
static void call_driver_function(object_t *ob, int slot, int num_arg) {
    program_t *prog = object_program(ob);
    push_control_stack(FRAME_FUNCTION | FRAME_OBJECT_CHANGED);
    current_prog = prog;
    caller_type = ORIGIN_DRIVER;
    csp->num_local_variables = num_arg;
    const function_def_t *def = setup_new_frame(slot);
    previous_ob = current_object;
    current_object = ob;
    eval_instruction(current_prog->code + def->address);
}

void call___INIT(object_t *ob) {
    program_t *prog = object_program(ob);
    ob->flags &= ~O_RESET_STATE;
    if (!prog->num_defined_functions) return;
    // The initialiser is recognised by position and name: it is the last defined function and
    // starts with '#'. The check above keeps the index from becoming -1.
    const function_def_t &init = prog->defined_functions[prog->num_defined_functions - 1];
    if (init.name[0] != '#') return;
    call_driver_function(ob, init.slot, 0);
    pop_stack();
}

void call_function(program_t *prog, int index) {
    if (prog->function_flags[index] & FN_UNDEFINED) return;
    object_t *ob = current_object;
    push_control_stack(FRAME_FUNCTION | FRAME_OBJECT_CHANGED);
    current_prog = prog;
    caller_type = ORIGIN_DRIVER;
    csp->num_local_variables = 0;
    const function_def_t *def = setup_new_frame(index);
    // The call stays in the same object, so previous_ob and current_object end up equal.
    previous_ob = current_object;
    current_object = ob;
    eval_instruction(current_prog->code + def->address);
    pop_stack();
}

const char *function_exists(const char *name, object_t *ob, int flag) {
    // Names starting with '#' belong to the variable initialiser and are never reported.
    if (*name == '#') return nullptr;
    char *shared = findstring(name);
    program_t *prog = object_program(ob);
    function_lookup_t found;
    if (!shared || !find_function_by_name(prog, shared, false, &found)) return nullptr;
    const function_def_t &def = found.prog->defined_functions[found.index];
    uint16_t flags = prog->function_flags[found.function_offset + def.slot];
    if (flags & FN_UNDEFINED) return nullptr;
    if ((flags & CALL_HIDDEN_MODIFIERS) && ob != current_object && !flag) return nullptr;
    return found.prog->name;
}

bool is_static(const char *name, object_t *ob) {
    char *shared = findstring(name);
    program_t *prog = object_program(ob);
    function_lookup_t found;
    if (!shared || !find_function_by_name(prog, shared, false, &found)) return false;
    const function_def_t &def = found.prog->defined_functions[found.index];
    // Tests the static bit alone, so a function that is private but not static gives false.
    return prog->function_flags[found.function_offset + def.slot] & MOD_STATIC;
}

const char *function_name(program_t *prog, int slot) {
    function_target_t target = resolve_function_slot(prog, slot);
    return target.prog->defined_functions[target.definition].name;
}

std::string cache_stats_text() {
    char buf[128];
    std::string s = "Function cache information\n-------------------------------\n";
    auto line = [&](const char *fmt, auto v) {
        snprintf(buf, sizeof buf, fmt, v);
        s += buf;
    };
    // Before the first lookup the divisor is 1, so the percentages print as 0.00. With 150 hits in
    // 200 lookups the first line shows 75.00.
    double lookups = apply_low_call_others ? double(apply_low_call_others) : 1.0;
    line("%% cache hits:    %10.2f\n", 100.0 * apply_low_cache_hits / lookups);
    line("call_others:     %10lu\n", (unsigned long)apply_low_call_others);
    line("cache hits:      %10lu\n", (unsigned long)apply_low_cache_hits);
    line("cache size:      %10lu\n", (unsigned long)APPLY_CACHE_SIZE);
    line("slots used:      %10lu\n", (unsigned long)apply_low_slots_used);
    line("%% slots used:    %10.2f\n", 100.0 * apply_low_slots_used / APPLY_CACHE_SIZE);
    line("collisions:      %10lu\n", (unsigned long)apply_low_collisions);
    line("%% collisions:    %10.2f\n", 100.0 * apply_low_collisions / lookups);
    return s;
}
