// The efun call_stack: the frames of the control stack, innermost first, as
// program names, objects, function names or call origins.
#include <cstring>

#include "bytecode/program.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "values/array.h"
#include "values/object.h"
#include "values/stralloc.h"

// What call_stack(n) lists for each frame.
enum : int {
    CALL_STACK_PROGRAMS = 0,
    CALL_STACK_OBJECTS = 1,
    CALL_STACK_FUNCTIONS = 2,
    CALL_STACK_ORIGINS = 3,
};

// Fills an array slot holding 0 with what frame f shows for `what`.
static void store_frame_item(svalue_t *slot, const control_stack_t *f, int what) {
    frame_info_t info = frame_info(f);
    switch (what) {
    case CALL_STACK_PROGRAMS: {
        if (!info.prog) return;
        size_t len = strlen(info.prog->name);
        char *name = int_new_string(len + 1);
        name[0] = '/';
        memcpy(name + 1, info.prog->name, len + 1);
        *slot = svalue_t{T_STRING, STRING_MALLOCED, {0}};
        slot->u.string = name;
        return;
    }
    case CALL_STACK_OBJECTS:
        if (info.ob && !(info.ob->flags & O_DESTRUCTED)) put_object(slot, info.ob, "call_stack");
        return;
    case CALL_STACK_FUNCTIONS:
        // A function frame's name is its program's shared string; the
        // catch and function-pointer names are constants.
        if ((f->framekind & FRAME_KIND_MASK) == FRAME_FUNCTION && f->func_index >= 0 && info.prog) {
            *slot = svalue_t{T_STRING, STRING_SHARED, {0}};
            slot->u.string = ref_string(info.prog->defined_functions[f->func_index].name);
        } else {
            *slot = svalue_t{T_STRING, STRING_CONSTANT, {0}};
            slot->u.const_string = info.function;
        }
        return;
    default:
        *slot = svalue_t{T_STRING, STRING_CONSTANT, {0}};
        slot->u.const_string = origin_name(info.origin);
        return;
    }
}

void f_call_stack() {
    int what = sp->u.number;
    if (what < CALL_STACK_PROGRAMS || what > CALL_STACK_ORIGINS)
        error("First argument of call_stack() must be 0, 1, 2, or 3.\n");
    int frames = int(csp - control_stack) + 1;
    array_t *v = allocate_array(frames);
    for (int i = 0; i < frames; i++) store_frame_item(&v->item[i], csp - i, what);
    sp--;
    push_refed_array(v);
}
