// The configuration as LPC values: get_config() reads entries by index.
#pragma once

struct svalue_t;

// Stores entry `index` into *result (a string entry as a constant string
// that refers to the configuration text). Returns 0 for an index out of
// range, 1 otherwise.
int get_config_item(svalue_t *result, int index);
