// Moving an object into another one, with the init introductions.
#pragma once

struct object_t;

// Moves item into dest; raises the move errors. The bindings between item
// and what it leaves are removed; those with what it meets are made by the
// init calls.
void move_object(object_t *item, object_t *dest);
