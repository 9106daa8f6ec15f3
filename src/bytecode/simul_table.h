// The simulated efun table: the numbers that compiled code uses to call the
// functions of the simul_efun object. A number once given to a name keeps
// its meaning for the life of the process, across reloads of the object.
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

// The names of the numbers, sorted by the address of the shared name so
// that rebuilding after a reload finds each name's number.
struct simul_info_t {
    char *name;  // shared, one reference
    int index;
};
extern simul_info_t *simul_names;

// Position of shared name `name` in simul_names, or where it would go.
int simul_position(const char *name, bool *found);
// The number of the simulated efun `name`, or -1.
int find_simul_efun(const char *name);
// The name of simulated efun number `index`, or null when it has none.
const char *simul_efun_name(int index);
