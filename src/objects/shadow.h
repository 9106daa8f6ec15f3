// Shadows: laying the current object over another one, and taking an object
// out of its shadow chain.
#pragma once

struct object_t;

// Makes the current object a shadow of ob when every check passes and the
// master's valid_shadow agrees. Returns the object now directly below the
// current object (the old top of ob's chain), or null when refused. Raises
// the checks' errors.
object_t *shadow_object(object_t *ob);
// Takes ob out of the chain it is in, joining the objects below and above.
void unlink_shadow(object_t *ob);
