// keyword_t: one reserved word or one efun prototype. Its first four fields
// have the layout of an identifier entry, so a reserved word is linked into
// the identifier table as it is.
#pragma once
#include <cstdint>

struct ident_hash_elem_t;

struct keyword_t {
    const char *word;
    uint16_t token;  // reserved word: its token; efun: its instruction, EFUN_ALIAS_FLAG for another name
    uint16_t value;  // reserved word: type code or modifier bit; efun: 0
    ident_hash_elem_t *next;  // bucket link of a reserved word; unused for efuns
    int16_t min_args;         // a default argument counts as present
    int16_t max_args;         // -1 for unlimited
    int16_t return_type;      // CT_NO_VALUE for efuns that return nothing
    uint16_t arg_types[4];    // runtime type masks of the first four arguments
    int16_t arg_type_index;   // first type list of this efun in efun_arg_types
    int16_t default_arg;      // DEFAULT_NONE, DEFAULT_THIS_OBJECT or the number supplied
};
