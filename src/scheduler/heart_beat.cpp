// The heart-beat table, its changes during a running cycle, the pass over
// it, the direct call of the heart_beat slot and the status report.
#include "scheduler/heart_beat.h"

#include <cstdio>
#include <cstring>

#include "bytecode/program.h"
#include "core/check.h"
#include "core/debug_log.h"
#include "core/outbuffer.h"
#include "core/process.h"
#include "core/xalloc.h"
#include "interpreter/apply.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "objects/message.h"
#include "scheduler/ualarm.h"
#include "values/array.h"
#include "values/object.h"

heart_beat_t *heart_beats;
int num_hb_objs;
int max_heart_beats;
int heart_beat_index;
int num_hb_to_do;
int num_hb_calls;
float perc_hb_probes;
object_t *current_heart_beat;

// Interval and ticks keep the low 16 bits of the requested value.
static int16_t hb_interval(int n) { return int16_t(uint16_t(uint32_t(n))); }

static int find_heart_beat(const object_t *ob) {
    for (int i = num_hb_objs - 1; i >= 0; i--)
        if (heart_beats[i].ob == ob) return i;
    return -1;
}

static void remove_heart_beat_entry(int index) {
    // A running cycle keeps its place: the entry being run and the ones
    // still to come each move down by one with the entries above them.
    if (num_hb_to_do) {
        if (index <= heart_beat_index) heart_beat_index--;
        if (index < num_hb_to_do) num_hb_to_do--;
    }
    num_hb_objs--;
    memmove(&heart_beats[index], &heart_beats[index + 1], size_t(num_hb_objs - index) * sizeof(heart_beat_t));
}

static void append_heart_beat(object_t *ob, int16_t interval) {
    if (num_hb_objs == max_heart_beats) {
        max_heart_beats += HEART_BEAT_CHUNK;
        heart_beats = static_cast<heart_beat_t *>(xrealloc(heart_beats, size_t(max_heart_beats) * sizeof(heart_beat_t)));
    }
    heart_beats[num_hb_objs++] = {ob, interval, interval};
}

int set_heart_beat(object_t *ob, int n) {
    if (ob->flags & O_DESTRUCTED) return 0;
    if (n == 0) {
        int index = find_heart_beat(ob);
        if (index < 0) return 0;
        remove_heart_beat_entry(index);
        ob->flags &= uint16_t(~O_HEART_BEAT);
        return 1;
    }
    if (!(ob->flags & O_HEART_BEAT)) {
        append_heart_beat(ob, n < 0 ? int16_t(1) : hb_interval(n));
        ob->flags |= O_HEART_BEAT;
        return 1;
    }
    if (n < 0) return 0;
    int index = find_heart_beat(ob);
    // O_HEART_BEAT is set exactly for the objects in the table.
    ORVEX_ASSERT(index >= 0);
    heart_beats[index].heart_beat_ticks = heart_beats[index].time_to_heart_beat = hb_interval(n);
    return 1;
}

int query_heart_beat(object_t *ob) {
    if (!(ob->flags & O_HEART_BEAT)) return 0;
    int index = find_heart_beat(ob);
    return index < 0 ? 0 : heart_beats[index].time_to_heart_beat;
}

array_t *get_heart_beats() {
    array_t *a = allocate_empty_array(num_hb_objs);
    for (int i = 0; i < num_hb_objs; i++)
        put_object(&a->item[i], heart_beats[num_hb_objs - 1 - i].ob, "get_heart_beats");
    return a;
}

int heart_beat_status(outbuffer_t *out, int verbose) {
    if (verbose != 1) return 0;
    outbuf_add(out, "Heart beat information:\n");
    outbuf_add(out, "-----------------------\n");
    outbuf_addv(out, "Number of objects with heart beat: %d, starts: %d\n", num_hb_objs, num_hb_calls);
    outbuf_addv(out, "Percentage of HB calls completed last time: %.2f\n", double(perc_hb_probes));
    return 0;
}

// The object that commands of ob's heart beat come from: ob, or the bottom
// of the chain ob shadows; null when that one is not living.
static object_t *heart_beat_command_giver(object_t *ob) {
    while (ob->shadowing) ob = ob->shadowing;
    return (ob->flags & O_ENABLE_COMMANDS) ? ob : nullptr;
}

// A heart_beat that is only declared does not count.
static bool has_heart_beat_function(const program_t *prog) {
    int slot = prog->heart_beat_index;
    return slot >= 0 && !(prog->function_flags[slot] & FN_UNDEFINED);
}

// Clears the cycle state when the pass ends, normally or by an error.
struct hb_cycle_guard_t {
    ~hb_cycle_guard_t() {
        num_hb_to_do = 0;
        heart_beat_index = 0;
        current_heart_beat = nullptr;
    }
};

void run_heart_beats(heart_beat_call_t call) {
    if (!num_hb_objs) return;
    hb_cycle_guard_t guard;
    num_hb_to_do = num_hb_objs;
    num_hb_calls++;
    bool stopped = false;
    for (heart_beat_index = 0; heart_beat_index < num_hb_to_do; heart_beat_index++) {
        if (heart_beat_flag) {
            stopped = true;
            break;
        }
        heart_beat_t *hb = &heart_beats[heart_beat_index];
        // Ticks stop at 0 for an object without a heart_beat function.
        if (hb->heart_beat_ticks > 0) hb->heart_beat_ticks--;
        object_t *ob = hb->ob;
        if (!has_heart_beat_function(object_program(ob)) || hb->heart_beat_ticks > 0) continue;
        hb->heart_beat_ticks = hb->time_to_heart_beat;
        current_heart_beat = ob;
        command_giver = heart_beat_command_giver(ob);
        eval_cost = max_cost;
        call(ob);
        command_giver = nullptr;
        current_object = nullptr;
    }
    perc_hb_probes = stopped ? 100.0f * float(heart_beat_index) / float(num_hb_to_do) : 100.0f;
}

void call_heart_beat_function(object_t *ob) {
    current_object = ob;
    program_t *prog = object_program(ob);
    call_function(prog, prog->heart_beat_index);
}

void heart_beat_failed() {
    object_t *ob = current_heart_beat;
    if (!ob) return;
    current_heart_beat = nullptr;
    set_heart_beat(ob, 0);
    debug_message("Heart beat in %s turned off.\n", ob->obname);
    // The error report is still in progress: an error of a shadow's
    // catch_tell stops here.
    if (ob->interactive) run_protected([ob] { tell_object(ob, "Orvex driver tells you: You have no heart beat!\n"); });
}
