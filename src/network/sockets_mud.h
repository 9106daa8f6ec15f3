// MUD-mode framing of LPC sockets: a 4-byte length in network byte order,
// then that many bytes holding the value text of saved objects and a NUL.
// The reader collects one message at a time from a hostile peer; the writer
// builds the message for one value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "values/svalue.h"

// Bytes of the length header.
constexpr size_t MUD_HEADER_SIZE = 4;

// The receiving side of one MUD-mode connection. A zeroed record is a reader
// waiting for a header; the body is owned by the reader.
struct mud_reader_t {
    unsigned char header[MUD_HEADER_SIZE];
    char *body;     // the body being received (len + 1 bytes), or null
    uint32_t off;   // bytes of the header or of the body received so far
    uint32_t len;   // body length, once the header is complete
};

enum mud_read_status_t {
    MUD_NEED_MORE,   // the message is not complete yet
    MUD_MESSAGE,     // a whole body is there: mud_reader_take it
    MUD_BAD_LENGTH,  // the header announced 0, more than max_len, or a length with the top bit set
};

// Where the next received bytes go, and at most how many the message still
// needs (never more, so no byte of the next message is taken).
char *mud_reader_want(mud_reader_t *r, size_t *n);
// Accounts for n bytes written where mud_reader_want said. A complete
// header is checked against max_len and the body allocated.
mud_read_status_t mud_reader_got(mud_reader_t *r, size_t n, uint32_t max_len);
// Decodes the complete body into *dest (which holds nothing): the value, or
// undefined 0 when the text is malformed or too big to build. Raises no
// error. The reader then waits for the next header.
void mud_reader_take(mud_reader_t *r, svalue_t *dest);
// Frees the body and resets the reader.
void mud_reader_clear(mud_reader_t *r);

// True when v nests arrays, mappings and class values more deeply than
// saved values may.
bool mud_value_too_deep(const svalue_t *v);
// Appends the whole message for v (header, value text, NUL) to out. The
// depth must have been checked with mud_value_too_deep.
void mud_encode_message(const svalue_t *v, std::string *out);
