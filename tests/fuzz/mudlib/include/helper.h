// An include file for fuzz inputs: a macro with arguments and a guard.
#ifndef HELPER_H
#define HELPER_H
#define TWICE(x) ((x) + (x))
#define PAIR(a, b) ({ a, b })
#endif
