// Array efuns that need no call back into LPC: allocate (one unit of the
// budget per element) and member_array.
#include "bytecode/instrs.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/array.h"
#include "values/stralloc.h"

// Creates arrays and searches arrays or strings, replacing the arguments on the stack with the
// result. The new array is pushed before its elements are charged, so the stack already owns it if
// the charge raises an error.
void f_allocate() {
    array_t *a = allocate_array(sp->u.number);
    sp--;
    push_refed_array(a);
    charge_eval_elements(size_t(a->size));
}

void f_member_array() {
    svalue_t *arg = sp - st_num_arg + 1;
    int start = 0;
    if (st_num_arg > 2) {
        start = arg[2].u.number;
        if (start < 0) bad_arg(3, F_MEMBER_ARRAY);
    }
    int pos;
    if (arg[1].type == T_STRING) {
        if (arg[0].type != T_INT) bad_argument(&arg[0], T_INT, 1, F_MEMBER_ARRAY);
        size_t len = svalue_strlen(&arg[1]);
        // A start equal to the length is allowed: for "abc", 3 passes and 4 is an error.
        if (size_t(start) > len) error("Index to start search from in member_array() is > string length.\n");
        pos = member_string(arg[0].u.number, arg[1].u.const_string, len, start);
    } else {
        pos = member_array(&arg[0], arg[1].u.arr, start);
    }
    pop_n_elems(st_num_arg);
    push_number(pos);
}
