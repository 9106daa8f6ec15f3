// outbuf_push: the builder's text onto the value stack.
#include "interpreter/outbuf_push.h"

#include <cstdlib>

#include "core/outbuffer.h"
#include "interpreter/push.h"

void outbuf_push(outbuffer_t *ob) {
    check_stack_room(1);
    int used = ob->used;
    char *text = outbuf_take(ob);
    if (!text) {
        push_constant_string("");
        return;
    }
    push_malloced_string(int_string_copy_n(text, size_t(used)));
    free(text);
}
