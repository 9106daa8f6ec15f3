// The general value printer: the form sprintf's "%O" shows, with arrays,
// mappings and class values laid out one element per line, and objects
// named with the text the master's object_name apply gives them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "values/svalue.h"

struct object_t;

// Indentation above which a nested value prints as "...".
constexpr int SVALUE_PRINT_MAX_INDENT = 20;

struct svalue_print_hooks_t {
    // Appends ` ("<text>")` for an object the master names (its
    // object_name apply returns a string); nothing otherwise. May run LPC.
    void (*object_name)(object_t *ob, std::string *out);
};
extern svalue_print_hooks_t svalue_print_hooks;

// Set while the object_name hook runs: formatting must not start then.
extern bool in_object_name_apply;

// Appends the printed form of v to out: `indent` blanks first unless
// no_indent is set, ",\n" after it with trailing_comma. Printing stops early
// once out holds more than `limit` characters (the caller checks the size).
// The values are referenced while they print, so LPC run by the hook cannot
// free them underneath.
void svalue_to_string(const svalue_t *v, std::string *out, int indent, bool trailing_comma, bool no_indent,
                      size_t limit = SIZE_MAX);
