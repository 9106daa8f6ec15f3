// Scratch memory of the compiler: a 4096-byte stack of short pieces, each
// laid out as [free flag][length][data][length], and a doubly linked list of
// long pieces on the heap, each behind a header with a marker.
#include "compiler/scratchpad.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/xalloc.h"

namespace {

constexpr uint32_t LARGE_MARKER = 0x5C7A7C4Bu;

struct large_piece_t {
    large_piece_t *prev;
    large_piece_t *next;
    uint32_t marker;
    uint32_t size;
    // Keeps the data that follows aligned like malloc'ed memory.
    alignas(16) char data[];
};

unsigned char scratch_block[SCRATCH_BLOCK_SIZE];
// First unused byte of the block.
unsigned char *scratch_tail = scratch_block;
large_piece_t *large_pieces = nullptr;

bool in_block(const char *p) {
    auto *u = reinterpret_cast<const unsigned char *>(p);
    return u >= scratch_block && u < scratch_block + SCRATCH_BLOCK_SIZE;
}

large_piece_t *large_header(char *p) {
    return reinterpret_cast<large_piece_t *>(p - offsetof(large_piece_t, data));
}

// Bytes a short piece of `size` data bytes takes in the block.
constexpr size_t SHORT_OVERHEAD = 3;

// Start (the free flag) of the piece whose data is at `p`.
unsigned char *short_start(char *p) { return reinterpret_cast<unsigned char *>(p) - 2; }

// Pops the top pieces of the block while they are marked free.
void pop_free_pieces() {
    while (scratch_tail > scratch_block) {
        size_t size = scratch_tail[-1];
        unsigned char *start = scratch_tail - size - SHORT_OVERHEAD;
        if (!start[0]) return;
        scratch_tail = start;
    }
}

}  // namespace

char *scratch_large_alloc(size_t size) {
    auto *piece = static_cast<large_piece_t *>(xalloc(sizeof(large_piece_t) + size));
    piece->prev = nullptr;
    piece->next = large_pieces;
    piece->marker = LARGE_MARKER;
    piece->size = static_cast<uint32_t>(size);
    if (large_pieces) large_pieces->prev = piece;
    large_pieces = piece;
    return piece->data;
}

char *scratch_alloc(size_t size) {
    if (size > SCRATCH_MAX_SHORT || scratch_tail + size + SHORT_OVERHEAD > scratch_block + SCRATCH_BLOCK_SIZE)
        return scratch_large_alloc(size);
    unsigned char *start = scratch_tail;
    start[0] = 0;
    start[1] = static_cast<unsigned char>(size);
    start[2 + size] = static_cast<unsigned char>(size);
    scratch_tail = start + size + SHORT_OVERHEAD;
    return reinterpret_cast<char *>(start + 2);
}

char *scratch_copy_string(const char *s, size_t len) {
    char *p = scratch_alloc(len + 1);
    memcpy(p, s, len);
    p[len] = 0;
    return p;
}

char *scratch_copy(const char *s) { return scratch_copy_string(s, strlen(s)); }

void scratch_free(char *p) {
    if (!in_block(p)) {
        large_piece_t *piece = large_header(p);
        if (piece->prev) piece->prev->next = piece->next;
        else large_pieces = piece->next;
        if (piece->next) piece->next->prev = piece->prev;
        piece->marker = 0;
        free(piece);
        return;
    }
    unsigned char *start = short_start(p);
    start[0] = 1;
    if (start + start[1] + SHORT_OVERHEAD == scratch_tail) pop_free_pieces();
}

char *scratch_realloc(char *p, size_t size) {
    size_t old_size;
    if (in_block(p)) {
        unsigned char *start = short_start(p);
        old_size = start[1];
        // The top piece can grow or shrink in place while it fits.
        if (start + old_size + SHORT_OVERHEAD == scratch_tail && size <= SCRATCH_MAX_SHORT &&
            start + size + SHORT_OVERHEAD <= scratch_block + SCRATCH_BLOCK_SIZE) {
            start[1] = static_cast<unsigned char>(size);
            start[2 + size] = static_cast<unsigned char>(size);
            scratch_tail = start + size + SHORT_OVERHEAD;
            return p;
        }
    } else {
        old_size = large_header(p)->size;
    }
    char *q = scratch_alloc(size);
    memcpy(q, p, old_size < size ? old_size : size);
    scratch_free(p);
    return q;
}

char *scratch_join(char *a, char *b) {
    size_t la = strlen(a), lb = strlen(b);
    char *p = scratch_alloc(la + lb + 1);
    memcpy(p, a, la);
    memcpy(p + la, b, lb + 1);
    scratch_free(b);
    scratch_free(a);
    return p;
}

void scratch_destroy() {
    while (large_pieces) {
        large_piece_t *next = large_pieces->next;
        free(large_pieces);
        large_pieces = next;
    }
    scratch_tail = scratch_block;
}
