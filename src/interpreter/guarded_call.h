// One call into LPC under its own error context, for the safe call helpers:
// an error raised inside is reported as usual and then stops here.
#pragma once

#include "interpreter/error_context.h"
#include "interpreter/push.h"

// Runs `call` (which consumes the num_arg values on top of the stack and
// returns the result slot) under an error context. On an error the stack is
// unwound to below those values and null is returned; so it is, with the
// values popped, when no control frame is free for the context.
template <class Call>
svalue_t *call_guarded(int num_arg, Call call) {
    svalue_t *base = sp - num_arg;
    error_scope_t scope;
    if (!scope.ok()) {
        pop_n_elems(num_arg);
        return nullptr;
    }
    svalue_t *ret = nullptr;
    if (!scope.run([&] { ret = call(); })) {
        if (sp > base) pop_n_elems(int(sp - base));
        ret = nullptr;
    }
    return ret;
}
