// The object sweep of the heart-beat cycle: at most once every 900 seconds
// every object is offered its reset, its clean_up and the swap file.
#pragma once

struct object_t;
struct program_t;

// Seconds between two sweeps.
constexpr int SWEEP_INTERVAL = 900;

// The swap file's part of the sweep; each entry is null until the swap
// file installs it, and nothing is swapped while it is.
struct sweep_swap_hooks_t {
    // Writes the program's line-number block out when it is in memory.
    void (*swap_line_numbers)(program_t *prog);
    // Swaps the object's program out; 0 when refused.
    int (*swap)(object_t *ob);
};
extern sweep_swap_hooks_t sweep_swap_hooks;

// Time of the next sweep; 0 at start, so the first cycle sweeps.
extern long next_sweep_time;

// Runs the sweep when it is due. An error raised by one object's reset or
// clean_up is reported and the walk goes on with the next object.
void look_for_objects_to_swap();
