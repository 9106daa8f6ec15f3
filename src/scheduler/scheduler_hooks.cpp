// The scheduler's entries in the hook tables of lower layers.
#include "scheduler/scheduler_hooks.h"

#include "interpreter/error_context.h"
#include "objects/simulate.h"
#include "scheduler/call_out.h"
#include "scheduler/heart_beat.h"

static void stop_heart_beat(object_t *ob) { set_heart_beat(ob, 0); }

void install_scheduler_hooks() {
    object_life_hooks.stop_heart_beat = stop_heart_beat;
    object_life_hooks.remove_call_outs = remove_all_call_out;
    error_hooks.heart_beat_failed = heart_beat_failed;
}
