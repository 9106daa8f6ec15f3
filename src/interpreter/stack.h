// The evaluator's value stack: the top pointer `sp` and the fixed array of
// slots it moves in. Pushes that check for room leave the last five slots
// in reserve for error recovery.
#pragma once
#include "core/rc.h"
#include "values/svalue.h"

// Top value of the stack; one below start_of_stack when the stack is empty.
extern svalue_t *sp;
// First of the CFG_EVALUATOR_STACK_SIZE slots.
extern svalue_t *const start_of_stack;
// A checking push that would fill this slot or one beyond fails.
extern svalue_t *const end_of_stack;

// Slots kept free above end_of_stack.
constexpr int STACK_RESERVE = 5;

// Sets too_deep_error and raises "stack overflow\n".
[[noreturn]] void stack_overflow();

// Raises the overflow unless n more values fit below end_of_stack.
inline void check_stack_room(int n) {
    if (end_of_stack - sp <= n) stack_overflow();
}
