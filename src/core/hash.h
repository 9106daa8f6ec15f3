// The string hash of every name table in the driver: two Pearson hashes
// over the leading characters of a text, combined into 16 bits.
#pragma once

// 16-bit hash of at most the first `limit` characters of s ("" hashes to 0).
int whashstr(const char *s, int limit);
