// Call traces (the debug-log text and the array of mappings handed to the
// master), source positions of instructions, and the value printing that
// error texts use until the general value printer is installed.
#include <cstdio>
#include <string>

#include "bytecode/program.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "interpreter/error_context.h"
#include "interpreter/funptr.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"

// Indentation above which nested values print as "...".
constexpr int PRINT_MAX_INDENT = 20;
// Mapping values, lvalue targets and bound arguments print without
// indentation, so the nesting is also counted apart: deeper values print as
// "..." and a value of any depth prints on a bounded native stack.
constexpr int PRINT_MAX_NESTING = 32;
// The number of print_value_at calls now active. It is static because the callback handed to
// funptr_to_string takes just a value and a string, which leaves no way to pass a depth through.
static int print_nesting;

// The machine state of one frame while its function ran: the live
// registers for the current frame, else what the frame above saved.
struct frame_view_t {
    const control_stack_t *frame;
    program_t *prog;
    object_t *ob;
    const unsigned char *pc;
    svalue_t *fp;
};

// Entering a frame saves the registers of the one below it, so the state of frame f lies in f + 1.
// With frames 0 to 2 and csp at 2, frame 0 is read from frame 1, frame 1 from frame 2, and frame 2
// from the live registers. f must not lie above csp, or stale slots would be read.
static frame_view_t view_frame(const control_stack_t *f) {
    if (f == csp) return {f, current_prog, current_object, pc, fp};
    const control_stack_t *above = f + 1;
    return {f, above->saved_prog, above->saved_object, above->saved_pc, above->saved_fp};
}

// Argument and local counts of a function frame or of a functional's
// frame (from its function pointer), false when unknown.
static bool frame_counts(const frame_view_t &v, int *num_args, int *num_locals) {
    if ((v.frame->framekind & FRAME_KIND_MASK) == FRAME_FUNCTION_POINTER) {
        const functional_t &f = v.frame->funp->f.functional;
        *num_args = f.num_args;
        *num_locals = f.num_locals;
        return true;
    }
    // These conditions guard the table lookup below: it needs an index that is not negative and a
    // real program. On false both counts stay unset, so callers read them only after true.
    if ((v.frame->framekind & FRAME_KIND_MASK) != FRAME_FUNCTION || v.frame->func_index < 0 || !v.prog ||
        v.prog == &placeholder_program)
        return false;
    const function_def_t &def = v.prog->defined_functions[v.frame->func_index];
    function_slot_t slot = find_func_entry(v.prog, def.slot);
    *num_args = slot.def.num_args;
    *num_locals = v.frame->num_local_variables - *num_args;
    // num_local_variables covers arguments and locals together: 5 with 2 arguments leaves 3
    // locals. When it is smaller than the argument count, the difference is raised to 0 so that no
    // negative length gets out.
    if (*num_locals < 0) *num_locals = 0;
    return true;
}

static const char *frame_function_name(const frame_view_t &v) {
    switch (v.frame->framekind & FRAME_KIND_MASK) {
    case FRAME_FUNCTION:
        if (v.frame->func_index >= 0 && v.prog) return v.prog->defined_functions[v.frame->func_index].name;
        return "<function>";
    case FRAME_CATCH:
        return "CATCH";
    default:
        return "<function>";
    }
}

frame_info_t frame_info(const control_stack_t *f) {
    frame_view_t v = view_frame(f);
    // The origin is shifted by one frame just as the registers are: the top frame's is still live
    // in caller_type, an older one's was saved by the frame above it.
    uint16_t origin = f == csp ? caller_type : (f + 1)->saved_caller_type;
    return {v.prog, v.ob, frame_function_name(v), origin};
}

static void print_value_at(const svalue_t *v, std::string *out, int indent);

// With n of 0 nothing is written, not even a newline, so an empty class needs no special case in
// the caller.
static void print_items(const svalue_t *items, int n, std::string *out, int indent) {
    for (int i = 0; i < n; i++) {
        print_value_at(&items[i], out, indent);
        out->append(i + 1 < n ? ",\n" : "\n");
    }
}

static void print_value_at(const svalue_t *v, std::string *out, int indent) {
    out->append(size_t(indent), ' ');
    // The destructor lowers the count on each way out, including the early return for "...".
    struct nesting_t {
        nesting_t() { print_nesting++; }
        ~nesting_t() { print_nesting--; }
    } nesting;
    // Arrays within arrays stop at indent 22, the eleventh nested level. Mapping values nested in
    // one another stay at indent 0 and stop when the 33rd active call begins.
    if (indent > PRINT_MAX_INDENT || print_nesting > PRINT_MAX_NESTING) {
        out->append("...");
        return;
    }
    char buf[64];
    switch (v->type) {
    case T_INVALID:
        out->append("T_INVALID");
        break;
    case T_LVALUE:
        out->append("lvalue: ");
        print_value_at(v->u.lvalue, out, 0);
        break;
    case T_INT:
        snprintf(buf, sizeof buf, "%d", v->u.number);
        out->append(buf);
        break;
    case T_FLOAT:
        snprintf(buf, sizeof buf, "%g", double(v->u.real));
        out->append(buf);
        break;
    case T_STRING:
        out->append("\"").append(v->u.string).append("\"");
        break;
    case T_OBJECT:
        if (v->u.ob->flags & O_DESTRUCTED) out->append("0");
        else out->append(v->u.ob->obname);
        break;
    case T_ARRAY:
    case T_CLASS: {
        const array_t *a = v->u.arr;
        // The one-line empty form exists for arrays alone. An empty class at indent 0 prints
        // "CLASS( 0 elements\n )".
        if (v->type == T_CLASS) {
            snprintf(buf, sizeof buf, "CLASS( %d element%s\n", a->size, a->size == 1 ? "" : "s");
            out->append(buf);
        } else if (!a->size) {
            out->append("({ })");
            break;
        } else {
            snprintf(buf, sizeof buf, "({ /* sizeof() == %d */\n", a->size);
            out->append(buf);
        }
        print_items(a->item, a->size, out, indent + 2);
        out->append(size_t(indent), ' ');
        out->append(v->type == T_CLASS ? " )" : "})");
        break;
    }
    case T_MAPPING: {
        const mapping_t *m = v->u.map;
        if (!m->count) {
            out->append("([ ])");
            break;
        }
        snprintf(buf, sizeof buf, "([ /* sizeof() == %u */\n", m->count);
        out->append(buf);
        // table_size is itself a valid bucket index, hence the start at it and the test for b >=
        // 0.
        for (int b = m->table_size; b >= 0; b--) {
            for (const mapping_node_t *n = m->table[b]; n; n = n->next) {
                print_value_at(&n->key, out, indent + 2);
                out->append(" : ");
                // Indent 0 keeps the value on its key's line, but a container printed here also
                // lays out its own elements from the left margin.
                print_value_at(&n->value, out, 0);
                out->append(",\n");
            }
        }
        out->append(size_t(indent), ' ');
        out->append("])");
        break;
    }
    case T_FUNCTION:
        // The lambda captures nothing and so converts to the plain function pointer
        // funptr_to_string expects.
        funptr_to_string(v->u.fp, out, [](const svalue_t *arg, std::string *o) { print_value_at(arg, o, 0); });
        break;
    case T_BUFFER:
        out->append("<buffer>");
        break;
    default:
        out->append("!ERROR: GARBAGE SVALUE!");
        break;
    }
}

void print_svalue(const svalue_t *v, std::string *out) { print_value_at(v, out, 0); }

// A found position is written to one static buffer, so the result holds only until the next call;
// copy it to keep it longer. The buffer cuts a long path after 255 characters.
const char *get_line_number(const unsigned char *where, const program_t *prog) {
    static char buf[256];
    if (!prog) return "(no program)";
    const char *file;
    int line;
    switch (find_line(const_cast<program_t *>(prog), where, &file, &line)) {
    case LINE_NO_PROGRAM:
        return "(no program)";
    case LINE_INTERNAL:
        return "";
    case LINE_UNAVAILABLE:
        return "(no line numbers)";
    default:
        snprintf(buf, sizeof buf, "/%s:%d", file, line);
        return buf;
    }
}

// Only LINE_FOUND counts as success. After false, file and line must not be read, since they may
// never have been set.
bool get_explicit_line_number_info(const unsigned char *where, const program_t *prog, const char **file, int *line) {
    if (!prog) return false;
    return find_line(const_cast<program_t *>(prog), where, file, line) == LINE_FOUND;
}

bool get_line_number_info(const char **file, int *line) {
    return get_explicit_line_number_info(pc, current_prog, file, line);
}

// Null tells the caller that no program is running, where get_line_number would return the text
// "(no program)".
const char *get_line_number_if_any() {
    if (!current_prog) return nullptr;
    return get_line_number(pc, current_prog);
}

void debug_message_with_location(const char *prefix) {
    if (current_object && current_prog) {
        debug_message("%sprogram: /%s, object: /%s, file: %s\n", prefix, current_prog->name, current_object->obname,
                      get_line_number(pc, current_prog));
    } else if (current_object) {
        debug_message("%sprogram: (none), object: /%s, file: (none)\n", prefix, current_object->obname);
    } else {
        debug_message("%sprogram: (none), object: (none), file: (none)\n", prefix);
    }
}

// Appends the n values at v separated by ",".
static void print_list(const svalue_t *v, int n, std::string *out) {
    for (int i = 0; i < n; i++) {
        if (i) out->append(",");
        print_svalue(&v[i], out);
    }
}

// Lists the frames from oldest to newest and returns the newest one's name, or null when csp lies
// below control_stack, which means no frame is active. With how set, the arguments and locals
// follow each frame whose counts are known.
const char *dump_trace(bool how) {
    if (csp < control_stack) return nullptr;
    const char *current_name = nullptr;
    for (const control_stack_t *f = control_stack; f <= csp; f++) {
        frame_view_t v = view_frame(f);
        const char *prog_name = v.prog ? v.prog->name : "";
        const char *ob_name = v.ob ? v.ob->obname : "";
        // This may point into get_line_number's static buffer, so it has to be logged before the
        // next frame is looked up.
        const char *where = get_line_number(v.pc, v.prog);
        const char *fname = frame_function_name(v);
        switch (f->framekind & FRAME_KIND_MASK) {
        case FRAME_FUNCTION:
            debug_message("'%15s' in '%20s' ('%20s') %s\n", fname, prog_name, ob_name, where);
            break;
        case FRAME_CATCH:
            debug_message("'          CATCH' in '%20s' ('%20s') %s\n", prog_name, ob_name, where);
            break;
        default:
            debug_message("'     <function>' in '%20s' ('%20s') %s\n", prog_name, ob_name, where);
            break;
        }
        int num_args, num_locals;
        if (how && frame_counts(v, &num_args, &num_locals)) {
            std::string text("arguments were (");
            print_list(v.fp, num_args, &text);
            text.append(")\n");
            if (num_locals > 0) {
                text.append("locals were: ");
                // The locals lie directly behind the arguments: with 2 arguments and 3 locals,
                // v.fp[0] and v.fp[1] are arguments and v.fp[2] to v.fp[4] locals.
                print_list(v.fp + num_args, num_locals, &text);
                text.append("\n");
            }
            debug_message_text(text.c_str());
        }
        current_name = fname;
    }
    return current_name;
}

// New array (count 1) holding copies of the n values at v.
static array_t *values_array(const svalue_t *v, int n) {
    array_t *a = allocate_empty_array(n);
    copy_some_svalues(a->item, v, n);
    return a;
}

array_t *get_svalue_trace() {
    if (csp < control_stack) return allocate_array(0);
    // csp points at the newest frame itself, not past it, so a csp four above control_stack means
    // five frames.
    int depth = int(csp - control_stack) + 1;
    array_t *trace = allocate_array(depth);
    for (int i = 0; i < depth; i++) {
        frame_view_t v = view_frame(control_stack + i);
        mapping_t *m = allocate_mapping(7);
        // The array takes over the new mapping's reference, which is why the mapping is not freed
        // here. Storing it first means the calls below fill a mapping that already has an owner.
        trace->item[i].type = T_MAPPING;
        trace->item[i].u.map = m;
        add_mapping_string(m, "function", frame_function_name(v));
        if (v.prog) add_mapping_shared_string(m, "program", v.prog->name);
        if (v.ob) add_mapping_object(m, "object", v.ob);
        const char *file;
        int line;
        if (get_explicit_line_number_info(v.pc, v.prog, &file, &line)) {
            add_mapping_string(m, "file", file);
            add_mapping_pair(m, "line", line);
        }
        int num_args, num_locals;
        if (frame_counts(v, &num_args, &num_locals)) {
            array_t *args = values_array(v.fp, num_args);
            add_mapping_array(m, "arguments", args);
            // Gives back the count of 1 that values_array returned; the mapping's own reference
            // keeps the array alive.
            free_array(args);
            if (num_locals > 0) {
                array_t *locals = values_array(v.fp + num_args, num_locals);
                add_mapping_array(m, "locals", locals);
                free_array(locals);
            }
        }
    }
    return trace;
}
