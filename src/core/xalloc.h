// Allocation that never returns null: a failed allocation first spends the
// memory reserve (asking the master for a slow shutdown later), and only a
// second exhaustion is fatal. C++ operator new goes through the same logic.
#pragma once
#include <cstddef>

extern int reserved_size;
extern char *reserved_area;
extern int slow_shut_down_to_do;

// Allocates `size` bytes; never returns null.
void *xalloc(size_t size);
// Resizes a block from xalloc; never returns null.
void *xrealloc(void *p, size_t size);
// Allocates the reserve block of reserved_size bytes (if positive).
void init_reserve();
// Routes operator new's exhaustion through the reserve.
void install_new_handler();

// Plain heap copy of a NUL-terminated text, without a string header.
char *int_alloc_cstring(const char *s);
