// Allocation and release of object records (the record is values/object.h).
#pragma once
#include <cstddef>

#include "values/object.h"

// Bytes of an object record with room for `num_var` variables.
size_t object_size(int num_var);

// A new object with room for `num_var` variables (all undefined zeros),
// ref 1 (the object list's reference), swap_num -1, every other field zero.
object_t *get_empty_object(int num_var);
// Frees an object whose count reached zero; `tag` names the releasing site.
// The object must be destructed. Installed as value_hooks.dealloc_object.
void dealloc_object(object_t *ob, const char *tag);
