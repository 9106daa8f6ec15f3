// The callback convention of efuns that take "a function": a function
// pointer, or a function name with an optional object (or object name) to
// call it in, either followed by extra arguments passed after the efun's own.
#pragma once
#include "values/svalue.h"

struct funptr_t;
struct object_t;

// A callback read from an efun's arguments. Everything it points to is
// owned by those arguments, which stay on the stack while the efun runs.
struct function_to_call_t {
    funptr_t *fp;      // the pointer, or null for a call by name
    const char *name;  // function name when fp is null
    object_t *ob;      // object the named function is called in
    svalue_t *args;    // first extra argument on the stack
    int narg;          // number of extra arguments
};

// Reads the callback at argument `position` (0-based) of the running efun
// `efun`, whose st_num_arg arguments are on top of the stack. With a name,
// an argument after it names the object: an object or the name of a visible
// one, else "bad argument" (position + 2) of the efun.
void process_efun_callback(int position, function_to_call_t *ftc, int efun);
// Calls the callback with the n values on top of the stack (consumed)
// followed by copies of its extra arguments. Returns the result (valid until
// the next apply), or null when the named function does not exist.
svalue_t *call_efun_callback(function_to_call_t *ftc, int n);
