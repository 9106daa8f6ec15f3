#define A(x) x
#if A(
#endif
#include "nonexistent.h"
#include <../../etc/passwd>
#define
#undef
#elif
#else
#endif
#if 1 / 0
#endif
#if 2147483647 + 1 < 0
#endif
int f() { return A(1; }
#define REC REC + 1
int h() { int REC = 0; return REC; }
