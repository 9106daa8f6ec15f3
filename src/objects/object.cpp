// Life of objects: releasing the record once its last reference is gone.
#include "objects/object.h"

#include <cstdlib>

void dealloc_object(object_t *ob, const char *tag) { free(ob); }
