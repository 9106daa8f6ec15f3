// Class values: instances of LPC classes, with the layout of an array (one
// value per member in declaration order) and their own type code.
#pragma once
#include "values/array.h"

// New class value of n members, all 0, count 1.
array_t *allocate_class_by_size(int n);
// New class value of member_count members, count 1, whose members are the
// values at `members`, moved in: their slots no longer own them.
array_t *allocate_class_from(int member_count, const svalue_t *members);
// Releases the members from the last to the first and frees the block.
void dealloc_class(array_t *c);
// Drops one reference; at zero dealloc_class.
inline void free_class(array_t *c) {
    if (--c->ref == 0) dealloc_class(c);
}
