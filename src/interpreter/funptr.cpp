// Function pointers: releasing the record once its last reference is gone.
#include "interpreter/funptr.h"

#include <cstdlib>

void dealloc_funp(funptr_t *fp) { free(fp); }
