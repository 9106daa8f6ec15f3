// object_hold_t: one reference to an object for the length of a native
// scope, so that the record stays readable across calls into LPC code that
// may destruct it.
#pragma once
#include "values/object.h"

struct object_hold_t {
    object_t *ob;
    explicit object_hold_t(object_t *o) : ob(o) { add_ref(ob, "object_hold"); }
    ~object_hold_t() { free_object(ob, "object_hold"); }
    object_hold_t(const object_hold_t &) = delete;
    object_hold_t &operator=(const object_hold_t &) = delete;
};
