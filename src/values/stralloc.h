// Shared and malloced strings. Both counted forms keep a 16-bit length and
// a 16-bit count directly in front of the text; shared strings also carry a
// chain link and live once per distinct text in one global hash table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/hash.h"

struct svalue_t;

// The configured maximum string length; 120 until the configuration is read.
extern int max_string_length;

// Header in front of the text of every counted string.
struct str_header_t {
    uint16_t size;  // length if below STRING_SIZE_OVERFLOW, else that marker
    uint16_t ref;   // 0 means permanent
};

// A size field holding this value means "65535 or more; scan the rest".
constexpr uint16_t STRING_SIZE_OVERFLOW = 0xFFFF;
// Characters of a shared text that take part in its hash.
constexpr int SHARED_STRING_HASH_CHARS = 20;

// Shared string block: the chain link, then the header, then the text.
struct shared_block_t {
    shared_block_t *next;
    str_header_t hdr;
};

extern shared_block_t **base_table;
extern int htable_size;
extern int htable_size_minus_one;

inline str_header_t *string_header(const char *s) {
    return reinterpret_cast<str_header_t *>(const_cast<char *>(s) - sizeof(str_header_t));
}
// Reference count of a counted string.
inline uint16_t &counted_ref(const char *s) { return string_header(s)->ref; }
// Raw size field of a counted string.
inline uint16_t counted_size(const char *s) { return string_header(s)->size; }
// Length of a counted string by the header rule.
size_t counted_strlen(const char *s);
// Length of a string value of any subtype.
size_t svalue_strlen(const svalue_t *v);
// Size field value for a text of `len` characters.
inline uint16_t string_size_field(size_t len) {
    return len < STRING_SIZE_OVERFLOW ? static_cast<uint16_t>(len) : STRING_SIZE_OVERFLOW;
}

// Sizes the table from the configured "hash table size"; called once at
// start-up. Strings shared before it (in the one-chain start table) move over.
void init_strings();
// Number of chains for a configured size n: 1 for n <= 1, else the
// smallest power of two >= n (capped at 65536).
int string_table_chains(int n);

// Returns the shared copy of s (cut to max_string_length), adding one
// reference; creates it with count 1 if absent. The caller owns the reference.
char *make_shared_string(const char *s);
// Returns the shared copy of s if one exists (moved to its chain's front),
// else null; adds no reference.
char *findstring(const char *s);
// Adds one reference to shared string s (none if permanent); returns s.
inline char *ref_string(char *s) {
    uint16_t &ref = counted_ref(s);
    if (ref) ref++;
    return s;
}
// Removes shared string s, whose count reached zero, from the table and
// frees it.
void deallocate_string(char *s);
// Drops one reference to shared string s; at zero removes and frees it.
inline void free_string(char *s) {
    uint16_t &ref = counted_ref(s);
    if (ref && --ref == 0) deallocate_string(s);
}

// New malloced string block for len characters, count 1; the caller writes
// the text (the terminating NUL is already in place). Returns the text.
char *int_new_string(size_t len);
// Resizes malloced string s to len characters and returns the possibly
// moved text; the count is unchanged and text[len] is set to NUL.
char *extend_string(char *s, size_t len);
// New malloced copy (count 1) of s cut to max_string_length characters.
char *int_string_copy(const char *s);
// New malloced copy (count 1) of the first len characters of s.
char *int_string_copy_n(const char *s, size_t len);
// For a malloced string with count 2 or more: drops one reference and
// returns a private copy of the same length with count 1.
char *int_string_unlink(char *s);
// Drops one reference to malloced string s; at zero frees it.
void free_malloced_string(char *s);
// Makes the string in v a private malloced string with count 1 that may be
// changed in place.
void unlink_string_svalue(svalue_t *v);


struct outbuffer_t;
// The string table's part of the status report: this driver keeps no
// string statistics, so with `verbose` it says so. Returns the bytes it
// accounts for (always 0).
int add_string_status(outbuffer_t *out, int verbose);
