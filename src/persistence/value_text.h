// The text encoding of LPC values used by saved objects, save_variable and
// MUD-mode sockets: the writer (sizes first, then the text) and the two-pass
// reader with its error kinds. Both sides work on plain text, not on files.
#pragma once
#include <cstddef>
#include <string>

#include "values/svalue.h"

// Deepest nesting of arrays, mappings and class values that is written or
// read; the outermost aggregate is level 1.
constexpr int MAX_SAVE_SVALUE_DEPTH = 25;

// What went wrong in a text, in the order in which the messages take
// priority. RESTORE_OK is success.
enum restore_error_t {
    RESTORE_OK = 0,
    RESTORE_GENERAL,
    RESTORE_NUMERIC,
    RESTORE_ARRAY,
    RESTORE_MAPPING,
    RESTORE_STRING,
    RESTORE_CLASS,
};

// Length of the encoding of v. Raises "Mappings and/or arrays nested too
// deep (25) for save_object\n" for a deeper value.
size_t svalue_save_size(const svalue_t *v);
// Writes the encoding of v (exactly svalue_save_size(v) bytes, no NUL) at
// cursor and returns the position after it. The depth must have been checked
// by svalue_save_size.
char *save_svalue(const svalue_t *v, char *cursor);
// Appends the encoding of v to out (depth checked as svalue_save_size does).
void save_svalue_append(const svalue_t *v, std::string *out);
// True when v encodes as the text "0" (the integer 0, undefined included).
bool svalue_saves_as_zero(const svalue_t *v);

// save_variable(value): the encoding as a new malloced string (count 1).
// Raises the nesting error, and an error when the text would be longer
// than the maximum string length.
char *save_variable(const svalue_t *v);

// Reads the value encoded by the len bytes at text into *dest, which holds
// nothing and is written only on success. Strings become malloced strings,
// mapping keys shared ones. Returns RESTORE_OK or the kind of the fault.
// Raises the errors of building values (array and mapping size limits),
// leaving nothing allocated.
restore_error_t restore_svalue(const char *text, size_t len, svalue_t *dest);

// restore_variable(text): restore_svalue into *dest (which holds nothing);
// a fault raises the "restore_object(): Illegal ... format.\n" message of its
// kind, except a malformed class value, which gives 0 without an error.
void restore_variable(svalue_t *dest, const char *text, size_t len);
