// Calls by name: the apply cache, apply and safe_apply, call_other's array
// form, the variable initialiser, function_exists and the cache statistics.
#pragma once
#include <cstdint>
#include <string>

#include "values/svalue.h"

struct object_t;
struct program_t;
struct array_t;

// Slots of the function cache (2048, index mask 0x7FF).
constexpr int APPLY_CACHE_BITS = 11;
constexpr int APPLY_CACHE_SIZE = 1 << APPLY_CACHE_BITS;

// Origin of the next name call; apply_low consumes it (0 means driver).
extern uint16_t call_origin;
// Receives the result of apply and apply_master_ob; valid until the next one.
extern svalue_t apply_ret_value;

// Lookup counters, never reset.
extern uint32_t apply_low_call_others;
extern uint32_t apply_low_cache_hits;
extern uint32_t apply_low_slots_used;
extern uint32_t apply_low_collisions;

// Calls function `name` of `ob` (or of its shadows) with the n values on top
// of the stack as arguments. Returns 1 with the result on the stack, or 0
// when no reachable function exists; the arguments are consumed either way.
int apply_low(const char *name, object_t *ob, int num_arg);
// The set-up half of apply_low: pushes the frame of the function found and
// returns the code address to run it from, or null (arguments popped) when
// no reachable function exists.
const unsigned char *apply_low_frame(const char *name, object_t *ob, int num_arg);
// apply_low with the given origin. Returns null when the function is absent,
// else apply_ret_value holding the result.
svalue_t *apply(const char *name, object_t *ob, int num_arg, int origin);
// apply inside its own error context: null also when ob is destructed or
// the call raised an error (already reported). Consumes the arguments.
svalue_t *safe_apply(const char *name, object_t *ob, int num_arg, int origin);
// call_other over an array of targets with the n arguments on top of the
// stack (consumed). Returns a new array of the results (one reference).
array_t *call_all_other(array_t *targets, const char *name, int num_arg);
// Runs the program's variable initialiser, if any, in ob.
void call___INIT(object_t *ob);
// Calls runtime slot `index` of `prog` in current_object with no arguments
// and origin driver; undefined functions are skipped, the result dropped.
void call_function(program_t *prog, int index);

// Name of the program file defining a reachable function `name` in ob, or
// null. `flag` non-zero also finds static and private functions.
const char *function_exists(const char *name, object_t *ob, int flag);
// True when ob defines `name` as static.
bool is_static(const char *name, object_t *ob);
// Name of the function in runtime slot `slot` of prog.
const char *function_name(program_t *prog, int slot);

// A function found by name: the program that defines it, the index of its
// record there and the offsets that lead from the searched program to it.
struct function_lookup_t {
    program_t *prog;
    int index;
    int function_offset;
    int variable_offset;
};
// Looks up shared name `name` in prog and its inherited programs. `apply`
// selects the apply path, which skips inherited slots of the same name.
bool find_function_by_name(program_t *prog, const char *name, bool apply, function_lookup_t *out);

// The text of cache_stats().
std::string cache_stats_text();
