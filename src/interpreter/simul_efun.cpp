// Calls of simulated efuns: the function behind the number runs in the
// simul_efun object, called from the current object.
#include "interpreter/simul_efun.h"

#include "bytecode/program.h"
#include "bytecode/simul_table.h"
#include "core/error.h"
#include "core/process.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "values/object.h"

// Switches the machine from the calling object to the simul_efun object. The caller's registers go
// onto the control stack before current_prog, caller_type and current_object are overwritten, and
// eval_instruction then runs the body.
void call_simul_efun(int index, int num_arg) {
    // A destructed caller still has its num_arg arguments removed and gets undefined, so one
    // result replaces them.
    if (current_object->flags & O_DESTRUCTED) {
        pop_n_elems(num_arg);
        push_undefined();
        return;
    }
    if (!simuls[index].func) error("Function is no longer a simul_efun.\n");
    simul_efun_ob->time_of_ref = int32_t(current_time);
    push_control_stack(FRAME_FUNCTION | FRAME_OBJECT_CHANGED);
    current_prog = object_program(simul_efun_ob);
    caller_type = ORIGIN_SIMUL_EFUN;
    csp->num_local_variables = num_arg;
    const function_def_t *def = setup_new_frame(simuls[index].index);
    previous_ob = current_object;
    current_object = simul_efun_ob;
    eval_instruction(current_prog->code + def->address);
}
