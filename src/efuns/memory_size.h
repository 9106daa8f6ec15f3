// The byte figures of the memory efuns: what values and objects hold.
// Shared values are counted once per holder, and a value that contains
// itself is walked once.
#pragma once
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "values/svalue.h"

struct object_t;

// One holder's walk: every string, array, class value, mapping, buffer and
// function pointer it reaches counts once, however often it is reached.
struct value_memory_t {
    std::unordered_set<const void *> seen;
    std::vector<const svalue_t *> pending;
    int64_t bytes = 0;
};

// Adds the bytes of v and of everything inside it to the walk. Strings
// count their length plus one, arrays and class values 4 plus 8 per element,
// mappings 16 plus 20 per entry, buffers their size plus 11, function
// pointers their record and bound arguments; numbers and objects nothing.
void add_value_memory(value_memory_t *walk, const svalue_t *v);

// An LPC int of a byte figure, capped at the largest one.
int memory_figure(int64_t bytes);

// memory_info(ob): its variables' values, its record, and its program's
// block when ob is a blueprint or the program's only holder.
int object_memory(const object_t *ob);
