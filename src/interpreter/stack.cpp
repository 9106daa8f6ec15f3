// The evaluator's value stack and its overflow error.
#include "interpreter/stack.h"

#include "core/error.h"
#include "interpreter/error_context.h"

// One guard slot in front so that the empty-stack position below
// start_of_stack is a valid address.
static svalue_t stack_slots[1 + CFG_EVALUATOR_STACK_SIZE];

svalue_t *const start_of_stack = stack_slots + 1;
svalue_t *const end_of_stack = start_of_stack + CFG_EVALUATOR_STACK_SIZE - STACK_RESERVE;
svalue_t *sp = stack_slots;

void stack_overflow() {
    too_deep_error = 1;
    error("stack overflow\n");
}
