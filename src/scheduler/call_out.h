// Call-outs: functions to run a number of seconds later, waiting in a wheel
// of 512 one-second slots. A slot's chain is ordered by due time, each
// record counting the visits of its slot after the record before it; the
// records of one due time follow each other in the order they were made,
// and the first of them knows the last, so that joining them takes constant
// time.
#pragma once
#include <cstddef>
#include <cstdint>

struct outbuffer_t;
struct object_t;
struct array_t;
struct funptr_t;
struct svalue_t;

// Slots of the wheel; a record due at second t sits in slot t mod 512.
constexpr int CALLOUT_CYCLE_SIZE = 512;
// Records are allocated this many at a time and never given back.
constexpr int CALL_OUT_CHUNK = 20;

struct call_t {
    int delta;  // visits of this slot after the previous record (the first: after now)
    union {
        char *name;    // shared string, one reference
        funptr_t *fp;  // one reference
    } function;
    object_t *ob;  // one reference; null for a function pointer
    array_t *args;  // the extra arguments, or null
    call_t *next;   // chain or free list
    object_t *command_giver;  // one reference, or null
    int handle;
    // In the first record of a due time (the chain's first record, or one
    // with a delta above 0): the last record due then. Unused in the others.
    call_t *due_last;
};

extern call_t *call_list[CALLOUT_CYCLE_SIZE];
// The last second whose slot has been processed; 0 until the first
// call-out is made or processed.
extern long call_out_time;
// Allocated records.
extern int num_call;
// Handle sequence: incremented before each use, back to 1 after
// UNIQUE_MAX; a handle is unique * 512 + slot and so always positive.
extern int64_t unique;
constexpr int64_t UNIQUE_MAX = (INT32_MAX - (CALLOUT_CYCLE_SIZE - 1)) / CALLOUT_CYCLE_SIZE;

// Records and due times that the wheel operations walked past since the
// counter was last cleared: efuns charge it to the evaluation budget once
// their work is done (a walk itself never raises an error).
extern size_t call_out_steps;
// Charges the budget for the steps counted since the counter was cleared
// (as charge_eval_steps does) and clears it; "Too long evaluation.
// Execution aborted.\n" when that runs the budget out.
void charge_call_out_steps();

// Makes a call-out of function `fun` (a string naming a function of ob, or
// a function pointer, which gets a reference of its own) delay seconds from now (below 1 counts as 1), remembering the current
// command giver. The num_args values at args are moved into the record:
// the caller drops those slots without releasing them. Returns the handle.
int new_call_out(object_t *ob, const svalue_t *fun, int delay, int num_args, svalue_t *args);

// Runs one due record (already unlinked); it may raise an error.
typedef void (*call_out_run_t)(call_t *cop);
// Catches the wheel up to current_time, second by second, handing each due
// record of a live object to `run` under an error context: an error ends
// only that call-out. Records of destructed objects are dropped. Every
// record is freed after its turn.
void run_due_call_outs(call_out_run_t run);

// Runs the due call-outs (from the heart-beat cycle): a function by name is
// applied with origin call_out, a function pointer called; the command
// giver is the one the call-out was made by while that one exists.
void call_out();

// Removes ob's first call-out of function `name` (slot order, then chain
// order). Returns its remaining seconds, or -1 when there is none.
int remove_call_out(object_t *ob, const char *name);
// Removes the call-out with this handle; remaining seconds or -1.
int remove_call_out_by_handle(int handle);
// Remaining seconds of ob's first call-out of `name`, or -1.
int find_call_out(object_t *ob, const char *name);
// Remaining seconds of the call-out with this handle, or -1.
int find_call_out_by_handle(int handle);
// Removes every call-out of ob and of destructed objects (for a function
// pointer: of its owner).
void remove_all_call_out(object_t *ob);
// New array (one reference, the caller's) with ({ object, name, seconds })
// for every pending call-out, in wheel order: by name those of live objects,
// by function pointer all, with the owner and the name "<function>".
array_t *get_all_call_outs();
// Appends the call-out statistics to *out; returns the bytes in records.
int print_call_out_usage(outbuffer_t *out, int verbose);
