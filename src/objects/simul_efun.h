// Loading the simul_efun object and building the simulated efun table
// from its program.
#pragma once

struct object_t;

// Loads the configured simul_efun file and builds the table; an empty name
// leaves the table empty.
void init_simul_efun(const char *file);
// Makes ob the simul_efun object (adding a reference, dropping the old one)
// and rebuilds the table from its program.
void set_simul_efun(object_t *ob);
