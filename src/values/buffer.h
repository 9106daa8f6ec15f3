// Buffers: counted, fixed-size, zero-filled byte arrays, the permanent
// empty buffer, and reading and writing byte ranges.
#pragma once
#include <cstddef>
#include <cstdint>

struct svalue_t;

struct buffer_t {
    uint32_t ref;
    uint32_t size;
    unsigned char item[];
};

// The shared empty buffer; never freed.
extern buffer_t null_buf;
// Configured maximum buffer size (copied from the configuration at start-up).
extern int max_buffer_size;

// null_buf with one reference added.
buffer_t *null_buffer();
// New zero-filled buffer of n bytes, count 1 (null_buffer() for 0);
// "Illegal buffer size.\n" for n < 0 or above the maximum.
buffer_t *allocate_buffer(int n);
// Frees a buffer whose count reached zero, unless it is null_buf.
void dealloc_buffer(buffer_t *b);
// Drops one reference; at zero frees the block unless it is null_buf.
inline void free_buffer(buffer_t *b) {
    if (--b->ref == 0) dealloc_buffer(b);
}
// Copies len bytes into b at start (negative: from the end). Returns 1, or
// 0 with nothing written when the range does not fit.
int write_buffer(buffer_t *b, int start, const unsigned char *bytes, size_t len);
// write_buffer with the bytes of an int (4 bytes, most significant first),
// a string (without its NUL) or a buffer; the caller has checked the type.
int write_buffer_svalue(buffer_t *b, int start, const svalue_t *source);
// CRC of a string's characters or a buffer's bytes, as an LPC integer.
int32_t svalue_crc32(const svalue_t *source);
// New malloced string (count 1) of the bytes from start (negative: from the
// end), at most len of them (0: all), stopping at a zero byte; null when
// len < 0 or start is out of range.
char *read_buffer(buffer_t *b, int start, int len);
