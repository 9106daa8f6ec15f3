// The master object: installing it, and calling its applies with the rules
// for a missing master and a missing function.
#pragma once

struct object_t;
struct svalue_t;

// The master object (one reference), or null before it is loaded.
extern object_t *master_ob;

// apply_master_ob's result when there is no master: distinct from every
// value and from null (the function is missing).
extern svalue_t *const APPLY_NO_MASTER;

// Loads the master named by the configuration and installs it; start-up
// stops when that fails.
void init_master(const char *file);
// Makes ob the master (adding a reference) and gives it its uids.
void set_master(object_t *ob);
// Calls master apply `name` with the num_arg values on top of the stack
// (consumed), origin driver. Returns APPLY_NO_MASTER, null when the master
// lacks the function, or the result (valid until the next apply).
svalue_t *apply_master_ob(const char *name, int num_arg);
// The same inside an error context: an error (already reported) gives null.
svalue_t *safe_apply_master_ob(const char *name, int num_arg);
// True for an answer that grants: no master, or anything but the number 0.
// `missing_allows` decides for a master without the function.
bool master_allows(const svalue_t *answer, bool missing_allows);
