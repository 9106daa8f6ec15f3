// The periodic walk over obj_list: reset of objects whose reset time has
// passed, clean_up of objects idle longer than the configured time, and the
// hand-over of idle programs to the swap file.
#include "driver/sweep.h"

#include "bytecode/program.h"
#include "core/error.h"
#include "core/process.h"
#include "core/rc.h"
#include "interpreter/apply.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "objects/simulate.h"
#include "objects/swap.h"
#include "values/object.h"

long next_sweep_time;

// clean_up(inherited): 0 for a clone or a swapped object, else the number
// of references to its program.
static int clean_up_argument(const object_t *ob) {
    if (ob->flags & (O_CLONE | O_SWAPPED)) return 0;
    return int(ob->prog->ref_count);
}

static bool clean_up_due(const object_t *ob) {
    int time_to_clean_up = config_int[TIME_TO_CLEAN_UP];
    return time_to_clean_up > 0 && (ob->flags & O_WILL_CLEAN_UP) && !(ob->flags & O_DESTRUCTED) &&
           int64_t(current_time) - ob->time_of_ref > time_to_clean_up;
}

// Calls clean_up; an object that has none or answers 0 is not asked again.
static void clean_up_object(object_t *ob) {
    uint16_t reset_state = ob->flags & O_RESET_STATE;
    push_number(clean_up_argument(ob));
    svalue_t *answer = apply("clean_up", ob, 1, ORIGIN_DRIVER);
    if (ob->flags & O_DESTRUCTED) return;
    if (!answer || (answer->type == T_INT && answer->u.number == 0)) ob->flags &= uint16_t(~O_WILL_CLEAN_UP);
    // The call itself cleared the reset state.
    ob->flags |= reset_state;
}

// Offers one object its reset, its clean_up and the swap file.
static void sweep_object(object_t *ob) {
    eval_cost = max_cost;
    int time_to_swap = config_int[TIME_TO_SWAP];
    // Idleness before this sweep's own calls made the object look used.
    bool ready_to_swap = int64_t(current_time) >= int64_t(ob->time_of_ref) + time_to_swap;
    if ((ob->flags & O_WILL_RESET) && ob->next_reset < current_time && !(ob->flags & O_RESET_STATE))
        reset_object(ob);
    if (clean_up_due(ob)) clean_up_object(ob);
    if (time_to_swap <= 0 || (ob->flags & O_DESTRUCTED)) return;
    if (!(ob->flags & O_SWAPPED)) swap_line_numbers(ob->prog);
    if (ready_to_swap && !(ob->flags & (O_SWAPPED | O_HEART_BEAT))) swap(ob);
}

void look_for_objects_to_swap() {
    if (current_time < next_sweep_time) return;
    next_sweep_time = current_time + SWEEP_INTERVAL;
    error_scope_t scope;
    if (!scope.ok()) fatal("No error context for the object sweep.\n");
    object_t *ob = obj_list;
    while (ob) {
        // The next object is held while this one runs LPC code; if it got
        // destructed meanwhile, the walk starts again from the head.
        object_t *next_ob = ob->next_all;
        if (next_ob) add_ref(next_ob, "look_for_objects_to_swap");
        (void)scope.run([&] { sweep_object(ob); });
        if (next_ob && (next_ob->flags & O_DESTRUCTED)) {
            free_object(next_ob, "look_for_objects_to_swap");
            ob = obj_list;
            continue;
        }
        if (next_ob) free_object(next_ob, "look_for_objects_to_swap");
        ob = next_ob;
    }
}
