// The regexp and reg_assoc efuns' helpers shared with sscanf: compiling and
// searching with the engine's messages raised as runtime errors.
#pragma once
#include <memory>

#include "interpreter/regexp.h"

struct regexp_free_t {
    void operator()(regexp_t *prog) const { free_regexp(prog); }
};
// Owner of a compiled expression, so that an error on the way frees it.
using regexp_ptr = std::unique_ptr<regexp_t, regexp_free_t>;

// Compiles pattern as the efuns do ("(" groups); a compile error is raised
// with the engine's message.
regexp_ptr compile_efun_regexp(const char *pattern);
// regexec for the efuns: 1 or 0, and an engine error ("regexp too deep\n")
// is raised with its message.
int efun_regexec(regexp_t *prog, const char *subject);
