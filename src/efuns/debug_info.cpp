// debug_info(n, ob): 0 the object record (flags, times, counts, its place
// in the object list), 1 its program's counts and sizes, 2 its variables
// as sprintf prints values. Built in the text builder, cut at its limit.
#include <string>

#include "bytecode/instrs.h"
#include "bytecode/program.h"
#include "core/outbuffer.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/outbuf_push.h"
#include "interpreter/push.h"
#include "interpreter/svalue_to_string.h"
#include "objects/simulate.h"
#include "values/object.h"

// The forms of debug_info.
enum : int {
    // LPC code passes these numbers as the first argument; f_debug_info switches on them and hands
    // any other number to bad_arg.
    DEBUG_INFO_OBJECT = 0,
    DEBUG_INFO_PROGRAM = 1,
    DEBUG_INFO_VARIABLES = 2,
};

// The flags the object form shows, each with its line head.
struct flag_line_t {
    uint16_t flag;
    // A format with exactly one %s: object_report passes it unchanged to outbuf_addv with a single
    // TRUE or FALSE string.
    const char *head;
};
constexpr flag_line_t FLAG_LINES[] = {
    {O_HEART_BEAT, "O_HEART_BEAT      : %s\n"},      {O_IS_WIZARD, "O_IS_WIZARD       : %s\n"},
    {O_ENABLE_COMMANDS, "O_ENABLE_COMMANDS : %s\n"}, {O_CLONE, "O_CLONE           : %s\n"},
    {O_VIRTUAL, "O_VIRTUAL         : %s\n"},         {O_DESTRUCTED, "O_DESTRUCTED      : %s\n"},
    {O_SWAPPED, "O_SWAPPED         : %s\n"},         {O_ONCE_INTERACTIVE, "O_ONCE_INTERACTIVE: %s\n"},
    {O_RESET_STATE, "O_RESET_STATE     : %s\n"},     {O_WILL_CLEAN_UP, "O_WILL_CLEAN_UP   : %s\n"},
    {O_WILL_RESET, "O_WILL_RESET: %s\n"},
};

static void object_report(outbuffer_t *out, const object_t *ob) {
    for (const flag_line_t &line : FLAG_LINES) outbuf_addv(out, line.head, (ob->flags & line.flag) ? "TRUE" : "FALSE");
    outbuf_addv(out, "next_reset  : %d\n", ob->next_reset);
    outbuf_addv(out, "time_of_ref : %d\n", ob->time_of_ref);
    outbuf_addv(out, "ref         : %d\n", int(ob->ref));
    outbuf_addv(out, "swap_num    : %d\n", ob->swap_num);
    outbuf_addv(out, "name        : '/%s'\n", ob->obname);
    // The last object of the list has no successor and shows as OBJ(/NULL).
    outbuf_addv(out, "next_all    : OBJ(/%s)\n", ob->next_all ? ob->next_all->obname : "NULL");
    if (obj_list == ob) {
        outbuf_add(out, "This object is the head of the object list.\n");
        return;
    }
    // The head was dealt with above, so counting starts at 1 for the object after it. With a list
    // A, B, C and ob = C, A is passed at position 1 without a match, then B matches at position 2.
    // An object that is not in the list ends the loop with neither line printed.
    int position = 1;
    for (const object_t *prev = obj_list; prev; prev = prev->next_all, position++) {
        if (prev->next_all != ob) continue;
        outbuf_addv(out, "Previous object in object list: OBJ(/%s)\n", prev->obname);
        outbuf_addv(out, "position in object list:%d\n", position);
        return;
    }
}

static void program_report(outbuffer_t *out, const object_t *ob) {
    const program_t *prog = ob->prog;
    // Both cases leave before program_sizes and the lines below read through prog, which may be
    // null here.
    if ((ob->flags & O_SWAPPED) || !prog) {
        outbuf_add(out, "Swapped\n");
        return;
    }
    program_sizes_t s = program_sizes(prog);
    outbuf_addv(out, "program ref's %d\n", int(prog->ref_count));
    outbuf_addv(out, "Name /%s\n", prog->name);
    outbuf_addv(out, "program size %d\n", int(prog->code_size));
    // Where a line shows two numbers, the first is the count of entries and the one in parentheses
    // the matching figure from program_sizes.
    outbuf_addv(out, "runtime function table %d (%d) \n", int(prog->num_runtime_functions), int(s.runtime_functions));
    outbuf_addv(out, "compiler function table %d (%d) \n", int(prog->num_defined_functions),
                int(s.defined_functions));
    outbuf_addv(out, "num strings %d\n", int(prog->num_strings));
    outbuf_addv(out, "num vars %d (%d)\n", int(prog->num_variables), int(s.variables));
    outbuf_addv(out, "num inherits %d (%d)\n", int(prog->num_inherits), int(s.inherits));
    outbuf_addv(out, "total size %d\n", int(s.total));
}

// Printing a value may run the master's object_name apply, which may
// destruct ob: the report then ends. The argument slot keeps ob allocated.
static void variables_report(outbuffer_t *out, object_t *ob) {
    std::string text;
    const program_t *prog = object_program(ob);
    for (int i = 0; prog && i < prog->num_variables; i++) {
        // Tested again in each round before ob->variables is indexed, as the svalue_to_string call
        // of the round before may have destructed ob.
        if (ob->flags & O_DESTRUCTED) break;
        text = variable_name(prog, i);
        text += ": ";
        svalue_to_string(&ob->variables[i], &text, 0, false, false, OUTBUF_MAX_LENGTH);
        text += '\n';
        outbuf_add(out, text.c_str());
        // Once the builder is full further text would be cut anyway, so the remaining variables
        // are not formatted.
        if (out->used >= OUTBUF_MAX_LENGTH) break;
    }
}

void f_debug_info() {
    // The arguments were pushed in order, so ob is on top and the number lies one below.
    object_t *ob = sp->u.ob;
    int what = sp[-1].u.number;
    outbuffer_t out;
    outbuf_zero(&out);
    switch (what) {
    case DEBUG_INFO_OBJECT:
        object_report(&out, ob);
        break;
    case DEBUG_INFO_PROGRAM:
        program_report(&out, ob);
        break;
    case DEBUG_INFO_VARIABLES:
        variables_report(&out, ob);
        break;
    default:
        bad_arg(1, F_DEBUG_INFO);
    }
    // The arguments are popped only when the report is complete, because their slot holds the
    // reference that keeps ob allocated; the text then takes their place.
    pop_2_elems();
    outbuf_push(&out);
}
