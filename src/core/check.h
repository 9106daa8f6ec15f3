// Invariant checks: ORVEX_ASSERT(cond) is active in the debug (sanitizer)
// build and compiles to nothing in the release build. A broken invariant
// is logged with its place and the process aborts, before the fault can
// corrupt memory further along.
#pragma once

[[noreturn]] void assertion_failed(const char *condition, const char *file, int line);

#ifdef NDEBUG
#define ORVEX_ASSERT(cond) ((void)0)
#else
#define ORVEX_ASSERT(cond) ((cond) ? (void)0 : assertion_failed(#cond, __FILE__, __LINE__))
#endif
