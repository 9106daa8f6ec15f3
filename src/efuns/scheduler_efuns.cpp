// The scheduler's efuns: thin wrappers over the heart-beat table, the
// call-out wheel, the reset time of objects and the load averages. The
// call-out efuns charge the wheel records they walked past, the listings one
// unit per element, once their result is on the stack.
#include "bytecode/instrs.h"
#include "core/error.h"
#include "core/load_av.h"
#include "core/process.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/simulate.h"
#include "scheduler/call_out.h"
#include "scheduler/heart_beat.h"
#include "values/object.h"

// Each function here takes its arguments from the top of the stack, calls the scheduler and leaves
// any result in their place. Those that add, remove or find a call-out zero the shared counter
// call_out_steps before they enter the wheel and charge it last, when the stack is already in its
// final state.
void f_set_heart_beat() { set_heart_beat(current_object, (sp--)->u.number); }

void f_query_heart_beat() {
    object_t *ob = sp->u.ob;
    int n = query_heart_beat(ob);
    // Comes after the query, because this may drop the last reference to the object.
    free_object(ob, "f_query_heart_beat");
    *sp = make_int_svalue(n);
}

void f_set_reset() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    object_t *ob = arg[0].u.ob;
    // A given delay counts from current_time: 60 at time 1000 sets 1060.
    if (num_arg > 1)
        ob->next_reset = int32_t(current_time + arg[1].u.number);
    else
        schedule_reset(ob);
    pop_n_elems(num_arg);
}

void f_heart_beats() {
    check_stack_room(1);
    push_refed_array(get_heart_beats());
    charge_eval_elements(size_t(sp->u.arr->size));
}

void f_call_out() {
    svalue_t *arg = sp - st_num_arg + 1;
    // The function and the delay come first, so five arguments leave three extras, starting at arg
    // + 2.
    int extra = st_num_arg - 2;
    if (current_object->flags & O_DESTRUCTED) {
        pop_n_elems(st_num_arg);
        push_number(0);
        return;
    }
    call_out_steps = 0;
    int handle = new_call_out(current_object, &arg[0], arg[1].u.number, extra, arg + 2);
    // Lowers sp without freeing the extras, whose references now belong to the call-out; the
    // function and the delay are then popped normally.
    sp -= extra;
    pop_2_elems();
    push_number(handle);
    charge_call_out_steps();
}

void f_remove_call_out() {
    call_out_steps = 0;
    if (st_num_arg == 0) {
        remove_all_call_out(current_object);
        // With no argument there is no slot to overwrite, so the result is pushed.
        push_number(0);
        charge_call_out_steps();
        return;
    }
    int left;
    if (sp->type == T_INT) {
        left = remove_call_out_by_handle(sp->u.number);
    } else {
        left = remove_call_out(current_object, sp->u.string);
        free_string_svalue(sp);
    }
    *sp = make_int_svalue(left);
    charge_call_out_steps();
}

void f_find_call_out() {
    call_out_steps = 0;
    int left;
    if (sp->type == T_INT) {
        left = find_call_out_by_handle(sp->u.number);
    } else {
        left = find_call_out(current_object, sp->u.string);
        // The name is freed only after the search has read it; a handle holds no reference and is
        // simply overwritten.
        free_string_svalue(sp);
    }
    *sp = make_int_svalue(left);
    charge_call_out_steps();
}

void f_call_out_info() {
    check_stack_room(1);
    push_refed_array(get_all_call_outs());
    charge_eval_elements(size_t(sp->u.arr->size));
}

void f_query_load_average() { copy_and_push_string(query_load_av()); }
