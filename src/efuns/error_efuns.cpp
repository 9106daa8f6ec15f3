// The efuns throw() and error().
#include <cstring>

#include "efuns/efuns.h"
#include "interpreter/error_context.h"
#include "interpreter/stack.h"
#include "values/stralloc.h"

// Raises errors from the value on top of the stack: throw moves it into catch_value without a
// copy, error builds a line for error_handler.
void f_throw() {
    free_svalue(&catch_value, "throw");
    catch_value = *sp--;
    throw_error();
}

void f_error() {
    const char *msg = sp->u.string;
    size_t len = svalue_strlen(sp);
    // One trailing newline is dropped and added again after the cut, so "abc" and "abc\n" both
    // give "*abc\n".
    if (len && msg[len - 1] == '\n') len--;
    if (len > size_t(ERROR_EFUN_TEXT_MAX)) len = ERROR_EFUN_TEXT_MAX;
    char buf[ERROR_EFUN_TEXT_MAX + 3];
    buf[0] = '*';
    memcpy(buf + 1, msg, len);
    buf[len + 1] = '\n';
    buf[len + 2] = '\0';
    error_handler(buf);
}

