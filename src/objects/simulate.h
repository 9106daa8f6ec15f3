// The life of objects: the object list, loading blueprints (with the
// inherit restart and virtual objects), cloning, two-phase destruction,
// reloading, create and reset, and the visibility of hidden objects.
#pragma once

struct object_t;

// What the life of an object asks of the scheduler; installed by it at
// start-up, and nothing is timed while an entry is null.
struct object_life_hooks_t {
    // Takes the object out of the heart-beat table.
    void (*stop_heart_beat)(object_t *ob);
    // Removes every pending call_out of the object.
    void (*remove_call_outs)(object_t *ob);
};
extern object_life_hooks_t object_life_hooks;

// All live objects, newest first (through next_all), and the destructed
// ones waiting to be freed at the next backend cycle.
extern object_t *obj_list;
extern object_t *obj_list_destruct;
// Nesting of loads in progress; bounded by the "inherit chain size".
extern int num_objects_this_thread;
// While an inventory object runs move_or_destruct: the only object that may
// be destructed.
extern object_t *restrict_destruct;

// The object called `name`, loaded if need be; null when there is none or
// it destructed itself while being created.
object_t *find_object(const char *name);
// The loaded object called `name`, or null; never loads.
object_t *find_object2(const char *name);
// Loads the blueprint `name`. Returns the object (possibly destructed by its
// own create) or null.
object_t *int_load_object(const char *name);
// Clones blueprint `name`; the num_arg values on top of the stack (consumed)
// go to create. Returns the clone or null.
object_t *clone_object(const char *name, int num_arg);
// Destructs ob now; its memory goes when its last reference does.
void destruct_object(object_t *ob);
// Puts ob back into the state of a fresh load without recompiling.
void reload_object(object_t *ob);
// Sets ob's next reset to now + T/2 + a random number below T/2, T being the
// configured "time to reset".
void schedule_reset(object_t *ob);
// Runs the variable initialiser and create (with the num_arg values on top of
// the stack, consumed).
void call_create(object_t *ob, int num_arg);
// Calls reset in ob.
void reset_object(object_t *ob);
// Start of every backend cycle: pending program replacements, then the
// variables and list references of destructed objects are released.
void remove_destructed_objects();

// True when the current object may see ob.
bool object_visible(object_t *ob);
// True when the master's valid_hide accepts ob (false for null).
bool valid_hide(object_t *ob);
