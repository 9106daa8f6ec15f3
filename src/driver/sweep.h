// The object sweep of the heart-beat cycle: at most once every 900 seconds
// every object is offered its reset, its clean_up and the swap file.
#pragma once

// Seconds between two sweeps.
constexpr int SWEEP_INTERVAL = 900;

// Time of the next sweep; 0 at start, so the first cycle sweeps.
extern long next_sweep_time;

// Runs the sweep when it is due. An error raised by one object's reset or
// clean_up is reported and the walk goes on with the next object.
void look_for_objects_to_swap();
