// The compiler's scratch memory for identifier names and string literals
// while a file is parsed: a stack-like block of short pieces plus separately
// allocated long pieces, all released at the end of the compilation.
#pragma once
#include <cstddef>

// Size of the stack block; pieces up to SCRATCH_MAX_SHORT bytes live in it.
constexpr int SCRATCH_BLOCK_SIZE = 4096;
constexpr int SCRATCH_MAX_SHORT = 255;

// Returns `size` bytes of scratch memory (owned by the scratch area until
// scratch_free or scratch_destroy).
char *scratch_alloc(size_t size);
// Always a separate heap piece, whatever the size.
char *scratch_large_alloc(size_t size);
// A scratch copy of the NUL-terminated text `s`.
char *scratch_copy(const char *s);
// A scratch copy of the first `len` bytes of `s`, NUL-terminated.
char *scratch_copy_string(const char *s, size_t len);
// Grows or shrinks piece `p` to `size` bytes, keeping its content; may move it.
char *scratch_realloc(char *p, size_t size);
// Concatenates two scratch strings into a new piece; frees both.
char *scratch_join(char *a, char *b);
// Gives piece `p` back: the most recent piece is popped together with any
// earlier pieces already given back; another piece is only marked.
void scratch_free(char *p);
// Releases everything (end of compilation).
void scratch_destroy();
