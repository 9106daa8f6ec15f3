// outbuffer_t: the growable text builder of the status reports and other
// efuns that produce long text. A result holds at most OUTBUF_MAX_LENGTH
// characters; what does not fit is cut off.
#pragma once
#include <cstddef>

// Longest text a builder holds.
constexpr int OUTBUF_MAX_LENGTH = 65535;
// Room of the buffer that outbuf_addv formats into.
constexpr int OUTBUF_FORMAT_SIZE = 8192;

struct outbuffer_t {
    int used;      // characters written
    int real_size; // characters the buffer has room for
    char *buffer;  // heap block of real_size + 1 bytes, or null before the first addition
    // A builder that still owns its text frees it when it goes.
    ~outbuffer_t();
};

// Empties ob without freeing: the state of a fresh builder.
void outbuf_zero(outbuffer_t *ob);
// Appends text. The first addition allocates exactly its length; a later one
// that does not fit doubles the needed room, never beyond the maximum.
void outbuf_add(outbuffer_t *ob, const char *text);
// Appends one character; the first addition allocates 80.
void outbuf_addchar(outbuffer_t *ob, char c);
// Appends printf-formatted text, at most OUTBUF_FORMAT_SIZE - 1 characters.
void outbuf_addv(outbuffer_t *ob, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Trims the buffer to the text written.
void outbuf_fix(outbuffer_t *ob);
// Gives up the text: returns the heap block (NUL-terminated, the caller
// frees it) or null when nothing was added; the builder is empty after.
char *outbuf_take(outbuffer_t *ob);
