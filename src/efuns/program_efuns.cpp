// Efuns that look into compiled programs: inherits (is a loaded program
// inherited, or an older compilation of it), replaceable (does a program
// define nothing of its own but the named functions), program_info (the
// sizes of the program records) and function_profile (the call counters).
#include <cstring>

#include "bytecode/program.h"
#include "core/outbuffer.h"
#include "efuns/efuns.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/outbuf_push.h"
#include "interpreter/push.h"
#include "objects/simulate.h"
#include "values/array.h"
#include "values/mapping.h"
#include "values/object.h"
#include "values/stralloc.h"

// What inherits() answers.
enum : int {
    NOT_INHERITED = 0,
    INHERITS_LOADED = 1,  // the loaded object's own program
    INHERITS_OLDER = 2,   // a program of the same name, compiled before
};

// Depth first through prog's inherits: whether target, or a program named
// like it, is among them.
static int find_inherited(const program_t *prog, const program_t *target) {
    for (int i = 0; i < prog->num_inherits; i++) {
        const program_t *p = prog->inherits[i].program;
        if (p == target) return INHERITS_LOADED;
        if (!strcmp(p->name, target->name)) return INHERITS_OLDER;
        if (int found = find_inherited(p, target)) return found;
    }
    return NOT_INHERITED;
}

void f_inherits() {
    object_t *ob = sp->u.ob;
    object_t *base = find_object2(sp[-1].u.string);
    int result = NOT_INHERITED;
    // Both programs are read back when they are swapped out.
    if (base && object_program(base) && object_program(ob)) result = find_inherited(ob->prog, base->prog);
    pop_2_elems();
    push_number(result);
}

// True when `name` is one of the strings of `names`.
static bool is_listed(const char *name, const array_t *names) {
    for (int i = 0; i < names->size; i++)
        if (names->item[i].type == T_STRING && !strcmp(names->item[i].u.string, name)) return true;
    return false;
}

void f_replaceable() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    program_t *prog = object_program(arg[0].u.ob);
    const array_t *names = num_arg > 1 ? arg[1].u.arr : nullptr;
    int result = prog != nullptr;
    // The variable initialiser, always the last slot when it exists, does
    // not count as a function of the program's own.
    int n = prog ? prog->num_runtime_functions : 0;
    if (n && function_name(prog, n - 1)[0] == '#') n--;
    for (int slot = 0; slot < n && result; slot++) {
        if (prog->function_flags[slot] & (FN_INHERITED | FN_UNDEFINED | FN_PROTOTYPE | FN_ALIAS)) continue;
        const char *name = function_name(prog, slot);
        result = names ? is_listed(name, names) : !strcmp(name, "create");
    }
    pop_n_elems(num_arg);
    push_number(result);
}

// The byte sizes program_info adds up.
struct program_totals_t {
    long header, code, functions, strings, variables, classes, inherits, types, total;

    void add(const program_t *prog) {
        program_sizes_t s = program_sizes(prog);
        header += long(s.header);
        code += long(s.code);
        functions += long(s.defined_functions + s.runtime_functions);
        strings += long(s.strings);
        variables += long(s.variables);
        classes += long(s.classes);
        inherits += long(s.inherits);
        types += long(s.argument_types);
        total += long(s.total);
    }
};

// Whether program_info counts ob: blueprints with their program in memory.
static bool counts_for_program_info(const object_t *ob) {
    return !(ob->flags & (O_CLONE | O_SWAPPED)) && ob->prog;
}

void f_program_info() {
    program_totals_t t{};
    if (st_num_arg) {
        if (counts_for_program_info(sp->u.ob)) t.add(sp->u.ob->prog);
        pop_stack();
    } else {
        for (const object_t *ob = obj_list; ob; ob = ob->next_all)
            if (counts_for_program_info(ob)) t.add(ob->prog);
    }
    outbuffer_t out;
    outbuf_zero(&out);
    outbuf_addv(&out, "\nheader size: %i\n", int(t.header));
    outbuf_addv(&out, "code size: %i\n", int(t.code));
    outbuf_addv(&out, "function size: %i\n", int(t.functions));
    outbuf_addv(&out, "string size: %i\n", int(t.strings));
    outbuf_addv(&out, "var size: %i\n", int(t.variables));
    outbuf_addv(&out, "class size: %i\n", int(t.classes));
    outbuf_addv(&out, "inherit size: %i\n", int(t.inherits));
    outbuf_addv(&out, "saved type size: %i\n\n", int(t.types));
    outbuf_addv(&out, "total size: %i\n", int(t.total));
    outbuf_push(&out);
}

// Time spent in the function itself: its whole time less its callees'.
// While it runs, its callees are charged before it is: that reads as 0.
static int32_t self_time(const function_def_t &def) {
    int64_t self = int64_t(def.total_time) - int64_t(def.callee_time);
    return self > 0 ? int32_t(self) : 0;
}

void f_function_profile() {
    const program_t *prog = object_program(sp->u.ob);
    int n = prog ? prog->num_defined_functions : 0;
    array_t *v = allocate_array(n);
    push_refed_array(v);
    for (int i = 0; i < n; i++) {
        const function_def_t &def = prog->defined_functions[i];
        mapping_t *m = allocate_mapping(4);
        v->item[i] = svalue_t{T_MAPPING, 0, {0}};
        v->item[i].u.map = m;
        add_mapping_pair(m, "calls", def.calls);
        add_mapping_pair(m, "self", self_time(def));
        add_mapping_pair(m, "children", def.callee_time);
        add_mapping_shared_string(m, "name", def.name);
    }
    sp--;
    pop_stack();
    push_refed_array(v);
}
