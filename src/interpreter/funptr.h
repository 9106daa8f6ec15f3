// The function pointer value. Only the head that the value layer relies on
// is declared so far: the reference count.
#pragma once
#include <cstdint>

struct funptr_t {
    uint32_t ref;
};

// Frees a function pointer whose count reached zero.
void dealloc_funp(funptr_t *fp);

// Drops one reference to fp; at zero frees it.
inline void free_funp(funptr_t *fp) {
    if (--fp->ref == 0) dealloc_funp(fp);
}
