// The heart-beat table: which objects get heart_beat called, every how many
// cycles, and the cycle that runs them. The table may change while a cycle
// runs it; the cycle neither skips nor repeats an entry then.
#pragma once
#include <cstdint>

struct outbuffer_t;
struct object_t;
struct array_t;

// Initial capacity of the table and its growth step.
constexpr int HEART_BEAT_CHUNK = 64;

// One entry. Entries hold no object reference: destruction removes the
// entry. An object is in the table exactly when O_HEART_BEAT is set.
struct heart_beat_t {
    object_t *ob;
    int16_t heart_beat_ticks;    // cycles left until the next call
    int16_t time_to_heart_beat;  // interval in cycles
};

extern heart_beat_t *heart_beats;
extern int num_hb_objs;
extern int max_heart_beats;
// Cycle state: the entry being run and the entries to run in this cycle
// (0 between cycles), cycles that had entries, and the share of entries
// the last cycle reached.
extern int heart_beat_index;
extern int num_hb_to_do;
extern int num_hb_calls;
extern float perc_hb_probes;
// The object whose heart beat runs now, else null.
extern object_t *current_heart_beat;

// Switches ob's heart beat on with interval n, changes the interval, or
// (n = 0) switches it off. Returns 1 when done, 0 when refused.
int set_heart_beat(object_t *ob, int n);
// ob's interval, or 0 when it has no heart beat.
int query_heart_beat(object_t *ob);
// New array (one reference, the caller's) of the objects in the table, in
// reverse table order, each element holding a reference.
array_t *get_heart_beats();
// With verbose 1 appends the heart-beat report to *out; returns 0.
int heart_beat_status(outbuffer_t *out, int verbose);

// Calls ob's heart_beat function; ob's program has one.
typedef void (*heart_beat_call_t)(object_t *ob);
// Runs one pass over the table: each due entry with a heart_beat function
// gets its call with command giver and budget set up. Stops early when the
// alarm fires again. Leaves the cycle state cleared, also when a call
// raises an error (which then passes on).
void run_heart_beats(heart_beat_call_t call);
// The cycle's direct call of the program's heart_beat slot.
void call_heart_beat_function(object_t *ob);
// An error escaped the running heart beat: removes that object from the
// table, logs it and tells its user. Nothing when no heart beat runs.
void heart_beat_failed();
