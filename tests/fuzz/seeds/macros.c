/*
 * Expands macros in declarations, expressions and conditionals, some defined here and some
 * expected from the header.
 */
#include <helper.h>
#define CAT(a, b) a##b
#define STR(a) a
#define EMPTY()
#define LONG(a, b, c, d, e) (a + b + c + d + e)
#if defined(HELPER_H) && (1 << 31) < 0 && -2147483648 / -1
int on = 1;
#elif 0
#error never
#else
int off = 1;
#endif
#undef NOTHING
#ifdef __ORVEX__
#endif
/* CAT pastes x and y into the single name xy, which the return then reads; LONG adds 15. */
int f() { int CAT(x, y) = TWICE(3); return xy + LONG(1, 2, 3, 4, 5) + sizeof(STR("hello world")); }
mixed g() { return PAIR(1, PAIR(2, 3)); }
#define MULTI(a) a \
    + a \
    + a
int m() { return MULTI(2); }
string file() { return __FILE__ + __DIR__; }
#pragma strict_types
#pragma save_binary
#pragma warnings
