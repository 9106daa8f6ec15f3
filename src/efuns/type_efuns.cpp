// Type tests, typeof and sizeof.
#include "efuns/efuns.h"
#include "interpreter/push.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/mapping.h"
#include "values/stralloc.h"

// Replaces the argument on top of the stack by the number n.
static void replace_top_with_number(int n) {
    // The caller has already computed n from the argument, so the value can be dropped here; the
    // push then reuses its slot and the stack depth stays the same.
    pop_stack();
    push_number(n);
}

void f_intp() { replace_top_with_number(sp->type == T_INT); }
void f_floatp() { replace_top_with_number(sp->type == T_FLOAT); }
void f_stringp() { replace_top_with_number(sp->type == T_STRING); }
void f_pointerp() { replace_top_with_number(sp->type == T_ARRAY); }
void f_objectp() { replace_top_with_number(sp->type == T_OBJECT); }
void f_mapp() { replace_top_with_number(sp->type == T_MAPPING); }
void f_bufferp() { replace_top_with_number(sp->type == T_BUFFER); }
void f_classp() { replace_top_with_number(sp->type == T_CLASS); }
// A plain 0 gives 0 here: the number must be zero and also carry the T_UNDEFINED subtype, as
// const0u does.
void f_undefinedp() { replace_top_with_number(sp->type == T_INT && !sp->u.number && sp->subtype == T_UNDEFINED); }

void f_typeof() {
    // Read before the pop, after which sp no longer points at the argument.
    const char *name = type_name(sp->type);
    pop_stack();
    share_and_push_string(name);
}

void f_sizeof() {
    int n = 0;
    switch (sp->type) {
    case T_STRING:
        n = int(svalue_strlen(sp));
        break;
    case T_ARRAY:
    // Class instances keep their members in the same u.arr as arrays, so one read serves both.
    case T_CLASS:
        n = sp->u.arr->size;
        break;
    case T_MAPPING:
        n = int(sp->u.map->count);
        break;
    case T_BUFFER:
        n = int(sp->u.buf->size);
        break;
    // Any other type, integers included, keeps n at 0 and raises no error.
    default:
        break;
    }
    replace_top_with_number(n);
}
