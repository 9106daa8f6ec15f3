// call_other in all its forms, origin() and cache_stats().
#include <cstring>

#include "bytecode/instrs.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "objects/simulate.h"
#include "values/array.h"
#include "values/object.h"
#include "values/stralloc.h"

// Replaces a function array at arg[1] by its leading name, inserting the
// array's other elements as the first arguments of the call. Returns the
// new argument count of the whole call.
static int expand_function_array(svalue_t *arg, int num_arg) {
    array_t *v = arg[1].u.arr;
    if (!v->size || v->item[0].type != T_STRING)
        error("call_other: 1st elem of array for arg 2 must be a string\n");
    check_for_destr(v);
    int extra = v->size - 1;
    // Must come before the move below, which writes above the current top of the stack.
    check_stack_room(extra);
    int rest = num_arg - 2;
    // Opens a gap for the array's elements. With ({ "f", 1, 2 }) and one further argument, extra
    // is 2 and rest is 1: arg[2] moves to arg[4], 1 and 2 fill arg[2] and arg[3], and the count
    // grows from 3 to 5.
    memmove(arg + 2 + extra, arg + 2, sizeof(svalue_t) * size_t(rest));
    copy_some_svalues(arg + 2, v->item + 1, extra);
    sp += extra;
    return num_arg + extra;
}

void f_call_other() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    // A destructed object can make no calls; its arguments are dropped and the result is
    // undefined.
    if (current_object->flags & O_DESTRUCTED) {
        pop_n_elems(num_arg);
        push_undefined();
        return;
    }
    if (arg[1].type == T_ARRAY) num_arg = expand_function_array(arg, num_arg);
    // The expansion leaves the array itself in arg[1], so the name is still read from its first
    // element and stays alive during the call.
    const char *funcname = arg[1].type == T_ARRAY ? arg[1].u.arr->item[0].u.string : arg[1].u.string;
    if (arg[0].type == T_ARRAY) {
        // The call uses up the arguments above the target and the function name, which leaves two
        // slots to pop.
        array_t *result = call_all_other(arg[0].u.arr, funcname, num_arg - 2);
        pop_2_elems();
        push_refed_array(result);
        return;
    }
    object_t *ob;
    if (arg[0].type == T_OBJECT) {
        ob = arg[0].u.ob;
    } else {
        ob = find_object(arg[0].u.string);
        if (!ob || !object_visible(ob)) error("call_other() couldn't find object\n");
    }
    call_origin = ORIGIN_CALL_OTHER;
    if (!apply_low(funcname, ob, num_arg - 2)) {
        pop_2_elems();
        push_undefined();
        return;
    }
    // The result is lifted off, the two slots beneath are released, and it is put back without
    // touching its reference count.
    svalue_t result = *sp--;
    pop_2_elems();
    *++sp = result;
}

void f_origin() { push_constant_string(origin_name(caller_type)); }

void f_cache_stats() { copy_and_push_string(cache_stats_text().c_str()); }
