// The object name table: chains of objects hashed by name, with
// move-to-front on lookup, and its statistics.
#pragma once

struct object_t;
struct outbuffer_t;

extern object_t **obj_table;
extern int otable_size;
extern int otable_size_minus_one;

// Sizes the table from the configured "object table size" (a power of two,
// 1 for sizes up to 1); called once at start-up.
void init_otable();
// Number of chains for a configured size.
int otable_chains(int configured);

// Puts ob at the head of its chain. ob's name must already be set.
void enter_object_hash(object_t *ob);
// Unlinks exactly ob from its chain; an object that is not in the table is
// left alone.
void remove_object_hash(object_t *ob);
// The object named `name` (normalised), or null; counts as an external
// lookup in the statistics.
object_t *lookup_object_hash(const char *name);

// The table's part of the status report. verbose 1 appends the chain and
// search statistics and returns 0; verbose 0 appends the overhead line and
// returns its byte figure; any other value appends nothing and returns
// that figure.
int show_otable_status(outbuffer_t *out, int verbose);
