// Moving an object into another one, with the init introductions.
#pragma once

struct object_t;

// Moves item into dest; raises the move errors. Bindings of actions are not
// kept yet: objects only meet through init.
void move_object(object_t *item, object_t *dest);
