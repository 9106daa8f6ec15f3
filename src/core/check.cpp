// The report of a broken invariant.
#include "core/check.h"

#include <cstdlib>

#include "core/debug_log.h"

void assertion_failed(const char *condition, const char *file, int line) {
    debug_message("Assertion failed: %s, at %s:%d\n", condition, file, line);
    abort();
}
