// Simulated efuns: functions of one mudlib object that compiled code calls
// by number like efuns. A number once given to a name keeps its meaning for
// the life of the process, across reloads of the object.
#pragma once

struct object_t;
struct function_def_t;

// The simul_efun object (one reference), or null.
extern object_t *simul_efun_ob;

// One simulated efun number: its definition in the object's program (null
// once no function backs the number) and its runtime slot there.
struct simul_entry_t {
    const function_def_t *func;
    int index;
};
extern simul_entry_t *simuls;
extern int num_simul_efun;

// Loads the configured simul_efun file and builds the table; an empty name
// leaves the table empty.
void init_simul_efun(const char *file);
// Makes ob the simul_efun object (adding a reference, dropping the old one)
// and rebuilds the table from its program.
void set_simul_efun(object_t *ob);
// The number of the simulated efun `name`, or -1.
int find_simul_efun(const char *name);
// Calls simulated efun `index` with the num_arg values on top of the stack;
// the result is left on the stack.
void call_simul_efun(int index, int num_arg);
