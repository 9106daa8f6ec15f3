// Walks over what an object contains: the deep inventory, depth first, with
// hidden objects left out for an observer that may not see them.
#pragma once

struct array_t;
struct object_t;

// The objects inside ob, depth first: each object of its inventory directly
// followed by its own deep inventory; with `with_self` ob itself comes
// first. A hidden object that the current object may not see is left out
// together with everything inside it (the master's valid_hide is asked
// once, before the walk, and only when something inside is hidden).
// Returns a new array with one reference; "Illegal array size.\n" when
// the objects do not fit in an array.
array_t *deep_inventory(object_t *ob, bool with_self);
