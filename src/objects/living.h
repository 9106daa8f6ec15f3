// Living names: a table of 1024 chains mapping names set with
// set_living_name to their objects.
#pragma once
#include <vector>

struct object_t;
struct outbuffer_t;

// Gives ob the living name `name`, replacing any earlier one; ignored for a
// destructed object.
void set_living_name(object_t *ob, const char *name);
// The living object registered as `name` (an interactive one only, when
// only_users is set), or null. Hidden objects are found only by objects the
// master's valid_hide accepts.
object_t *find_living_object(const char *name, int only_users);
// Drops ob's living name, if it has one.
void remove_living_name(object_t *ob);

// Appends every object of the table that has O_ENABLE_COMMANDS to out,
// chain by chain, hidden ones included; no references are taken.
void list_named_livings(std::vector<object_t *> *out);
// Appends the table's statistics to the status report.
void stat_living_objects(outbuffer_t *out);
