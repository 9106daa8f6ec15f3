// Buffers: the shared empty buffer, zero-filled allocation within the
// configured limit, and bounded reads and writes of byte ranges.
#include "values/buffer.h"

#include <cstdlib>
#include <cstring>

#include "core/crc32.h"
#include "core/error.h"
#include "core/xalloc.h"
#include "values/stralloc.h"
#include "values/svalue.h"

// Implements byte buffers that are zeroed on allocation, keep a fixed size and share one static
// block for size 0. Reads and writes both resolve their start through buffer_offset and test it
// against the size before they touch any byte. Values reach write_buffer or the CRC as a byte
// pointer and a length, so the range check for writing sits in one place.
buffer_t null_buf = {1, 0};
int max_buffer_size;

buffer_t *null_buffer() {
    null_buf.ref++;
    return &null_buf;
}

buffer_t *allocate_buffer(int n) {
    if (n < 0 || n > max_buffer_size) error("Illegal buffer size.\n");
    if (n == 0) return null_buffer();
    buffer_t *b = static_cast<buffer_t *>(xalloc(offsetof(buffer_t, item) + static_cast<size_t>(n)));
    b->ref = 1;
    b->size = static_cast<uint32_t>(n);
    memset(b->item, 0, static_cast<size_t>(n));
    return b;
}

void dealloc_buffer(buffer_t *b) {
    if (b != &null_buf) free(b);
}

// Resolves a start offset that may count from the end; -1 when it stays
// negative.
static int64_t buffer_offset(const buffer_t *b, int start) {
    // The sum is made in 64 bits, so a negative start plus the unsigned size keeps its sign: with
    // size 10, start -3 gives 7 and start -11 gives -1.
    int64_t pos = start;
    if (pos < 0) pos += b->size;
    return pos < 0 ? -1 : pos;
}

int write_buffer(buffer_t *b, int start, const unsigned char *bytes, size_t len) {
    int64_t pos = buffer_offset(b, start);
    // pos is tested before the subtraction, which would wrap if pos were above the size. With size
    // 10 and pos 7, a len of 3 fits and 4 does not; pos 10 with len 0 still returns 1.
    if (pos < 0 || static_cast<uint64_t>(pos) > b->size || len > b->size - static_cast<uint64_t>(pos)) return 0;
    // The source may be b's own bytes when a buffer is written into itself, so the ranges can
    // overlap.
    if (len) memmove(b->item + pos, bytes, len);
    return 1;
}

char *read_buffer(buffer_t *b, int start, int len) {
    if (len < 0) return nullptr;
    int64_t pos = buffer_offset(b, start);
    // A start equal to the size is refused here, so an empty buffer gives null for every start.
    if (pos < 0 || static_cast<uint64_t>(pos) >= b->size) return nullptr;
    size_t avail = b->size - static_cast<size_t>(pos);
    size_t n = len == 0 || static_cast<size_t>(len) > avail ? avail : static_cast<size_t>(len);
    const unsigned char *from = b->item + pos;
    const void *zero = memchr(from, 0, n);
    if (zero) n = static_cast<size_t>(static_cast<const unsigned char *>(zero) - from);
    return int_string_copy_n(reinterpret_cast<const char *>(from), n);
}

// The bytes a string or buffer value stands for.
static const unsigned char *value_bytes(const svalue_t *v, size_t *len) {
    if (v->type == T_BUFFER) {
        *len = v->u.buf->size;
        return v->u.buf->item;
    }
    *len = svalue_strlen(v);
    return reinterpret_cast<const unsigned char *>(v->u.const_string);
}

int write_buffer_svalue(buffer_t *b, int start, const svalue_t *source) {
    if (source->type == T_INT) {
        uint32_t n = static_cast<uint32_t>(source->u.number);
        const unsigned char word[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                       static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
        return write_buffer(b, start, word, sizeof word);
    }
    size_t len;
    const unsigned char *bytes = value_bytes(source, &len);
    return write_buffer(b, start, bytes, len);
}

int32_t svalue_crc32(const svalue_t *source) {
    size_t len;
    const unsigned char *bytes = value_bytes(source, &len);
    return static_cast<int32_t>(compute_crc32(bytes, len));
}
