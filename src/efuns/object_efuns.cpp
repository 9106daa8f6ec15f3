// Efuns about objects and their programs: this_object, previous_object,
// file_name, find_object, clone_object, destruct, the object tests, the
// listings of objects and inherited programs, function_exists, functions
// and reload_object. children and functions cost one unit of the budget per
// element listed, children also the steps of its walk over all objects.
#include <cstring>

#include "bytecode/instrs.h"
#include "bytecode/program.h"
#include "compiler/ident.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/master.h"
#include "objects/object_name.h"
#include "objects/simulate.h"
#include "values/array.h"
#include "values/object.h"
#include "values/stralloc.h"

// Most names the inherit listings give.
constexpr int MAX_INHERIT_NAMES = 255;
// Room for the printed form of one type.
constexpr size_t TYPE_NAME_SIZE = 64;

// Pushes ob, or 0 for null or a destructed object.
static void push_live_object(object_t *ob) {
    if (ob && !(ob->flags & O_DESTRUCTED))
        push_object(ob);
    else
        push_number(0);
}

// Stores ob (one reference) into an array slot holding 0, or leaves the 0
// for null or a destructed object.
static void store_live_object(svalue_t *slot, object_t *ob) {
    if (!ob || (ob->flags & O_DESTRUCTED)) return;
    put_object(slot, ob, "store_live_object");
}

// Replaces the argument on top of the stack by ob (or 0). ob must not
// depend on that argument for its life.
static void replace_top_with_object(object_t *ob) {
    pop_stack();
    push_live_object(ob);
}

// New malloced string "/" + the first len characters of text.
static char *slash_string(const char *text, size_t len) {
    char *s = int_new_string(len + 1);
    s[0] = '/';
    memcpy(s + 1, text, len);
    s[len + 1] = '\0';
    return s;
}

void f_this_object() { push_live_object(current_object); }

void f_previous_object() {
    int n = sp->u.number;
    sp--;
    if (n == 0) {
        push_live_object(previous_ob);
        return;
    }
    if (n > 0) {
        object_t *ob = nullptr;
        if (n < CFG_MAX_CALL_DEPTH) {
            for (control_stack_t *p = csp; p >= control_stack; p--) {
                if ((p->framekind & FRAME_OBJECT_CHANGED) && --n == 0) {
                    ob = p->saved_prev_ob;
                    break;
                }
            }
        }
        push_live_object(ob);
        return;
    }
    if (n != -1) error("Illegal negative argument to previous_object()\n");
    int count = previous_ob ? 1 : 0;
    for (control_stack_t *p = csp; p >= control_stack; p--)
        if (p->framekind & FRAME_OBJECT_CHANGED) count++;
    array_t *v = allocate_array(count);
    int i = 0;
    if (previous_ob) store_live_object(&v->item[i++], previous_ob);
    for (control_stack_t *p = csp; p >= control_stack; p--)
        if (p->framekind & FRAME_OBJECT_CHANGED) store_live_object(&v->item[i++], p->saved_prev_ob);
    push_refed_array(v);
}

void f_file_name() {
    object_t *ob = sp->u.ob;
    char *name = slash_string(ob->obname, strlen(ob->obname));
    pop_stack();
    push_malloced_string(name);
}

void f_find_object() {
    int load = sp->u.number;
    sp--;
    const char *name = sp->u.string;
    object_t *ob = load ? find_object(name) : find_object2(name);
    if (ob && !object_visible(ob)) ob = nullptr;
    replace_top_with_object(ob);
}

void f_clone_object() {
    svalue_t *arg = sp - st_num_arg + 1;
    object_t *ob = clone_object(arg->u.string, st_num_arg - 1);
    replace_top_with_object(ob);
}

void f_destruct() {
    destruct_object(sp->u.ob);
    pop_stack();
}

void f_clonep() {
    int result = sp->type == T_OBJECT && (sp->u.ob->flags & O_CLONE);
    pop_stack();
    push_number(result);
}

void f_virtualp() {
    int result = (sp->u.ob->flags & O_VIRTUAL) != 0;
    pop_stack();
    push_number(result);
}

void f_master() { push_live_object(master_ob); }

void f_children() {
    char name[LOOKUP_NAME_SIZE];
    bool ok = strip_name(sp->u.string, name, sizeof name) == STRIP_OK;
    pop_stack();
    if (!ok) {
        push_refed_array(allocate_array(0));
        return;
    }
    size_t len = strlen(name);
    int count = 0, limit = array_size_max();
    auto matches = [&](const object_t *ob) {
        return !strncmp(ob->obname, name, len) && (ob->obname[len] == '\0' || ob->obname[len] == '#');
    };
    size_t walked = 0;
    for (object_t *ob = obj_list; ob && count < limit; ob = ob->next_all, walked++)
        if (matches(ob)) count++;
    array_t *v = allocate_array(count);
    int i = 0;
    for (object_t *ob = obj_list; ob && i < count; ob = ob->next_all)
        if (matches(ob)) store_live_object(&v->item[i++], ob);
    push_refed_array(v);
    charge_eval_elements(size_t(count));
    charge_eval_steps(walked);
}

// Names of the programs prog inherits directly, each with a leading "/".
void f_shallow_inherit_list() {
    program_t *prog = object_program(sp->u.ob);
    int n = prog->num_inherits < MAX_INHERIT_NAMES ? prog->num_inherits : MAX_INHERIT_NAMES;
    array_t *v = allocate_array(n);
    for (int i = 0; i < n; i++) {
        const char *name = prog->inherits[i].program->name;
        v->item[i].type = T_STRING;
        v->item[i].subtype = STRING_MALLOCED;
        v->item[i].u.string = slash_string(name, strlen(name));
    }
    pop_stack();
    push_refed_array(v);
}

// All inherited programs, breadth first: the direct inherits, then those of
// each of them in turn.
void f_deep_inherit_list() {
    program_t *queue[MAX_INHERIT_NAMES];
    int n = 0;
    program_t *prog = object_program(sp->u.ob);
    for (int i = 0; i < prog->num_inherits && n < MAX_INHERIT_NAMES; i++) queue[n++] = prog->inherits[i].program;
    for (int next = 0; next < n; next++)
        for (int i = 0; i < queue[next]->num_inherits && n < MAX_INHERIT_NAMES; i++)
            queue[n++] = queue[next]->inherits[i].program;
    array_t *v = allocate_array(n);
    for (int i = 0; i < n; i++) {
        v->item[i].type = T_STRING;
        v->item[i].subtype = STRING_MALLOCED;
        v->item[i].u.string = slash_string(queue[i]->name, strlen(queue[i]->name));
    }
    pop_stack();
    push_refed_array(v);
}

void f_function_exists() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    int flag = num_arg > 2 ? arg[2].u.number : 0;
    object_t *ob = num_arg > 1 ? arg[1].u.ob : current_object;
    const char *prog_name = nullptr;
    if (ob && !(ob->flags & O_DESTRUCTED)) prog_name = function_exists(arg[0].u.string, ob, flag);
    char *result = nullptr;
    if (prog_name) {
        size_t len = strlen(prog_name);
        result = slash_string(prog_name, len >= 2 ? len - 2 : len);
    }
    pop_n_elems(num_arg);
    if (result)
        push_malloced_string(result);
    else
        push_number(0);
}

// The description functions() gives with a non-zero flag: name, argument
// count, return type and argument types (0 each when none were kept).
static array_t *function_description(const program_t *prog, int definition, int num_args) {
    const function_def_t &def = prog->defined_functions[definition];
    array_t *v = allocate_array(3 + num_args);
    char buf[TYPE_NAME_SIZE];
    v->item[0].type = T_STRING;
    v->item[0].subtype = STRING_SHARED;
    v->item[0].u.string = ref_string(def.name);
    v->item[1].u.number = num_args;
    get_type_name(buf, buf + sizeof buf, def.return_type);
    v->item[2].type = T_STRING;
    v->item[2].subtype = STRING_MALLOCED;
    v->item[2].u.string = int_string_copy(buf);
    uint16_t start = prog->argument_type_start ? prog->argument_type_start[definition] : NO_ARGUMENT_TYPES;
    if (start == NO_ARGUMENT_TYPES) return v;
    for (int i = 0; i < num_args; i++) {
        get_type_name(buf, buf + sizeof buf, prog->argument_types[start + i]);
        v->item[3 + i].type = T_STRING;
        v->item[3 + i].subtype = STRING_MALLOCED;
        v->item[3 + i].u.string = int_string_copy(buf);
    }
    return v;
}

void f_functions() {
    int flag = sp->u.number;
    sp--;
    program_t *prog = object_program(sp->u.ob);
    int n = prog->num_runtime_functions;
    if (n && function_name(prog, n - 1)[0] == '#') n--;
    array_t *v = allocate_array(n);
    push_refed_array(v);
    for (int i = 0; i < n; i++) {
        function_target_t target = resolve_function_slot(prog, i);
        const function_def_t &def = target.prog->defined_functions[target.definition];
        if (!flag) {
            v->item[i].type = T_STRING;
            v->item[i].subtype = STRING_SHARED;
            v->item[i].u.string = ref_string(def.name);
            continue;
        }
        v->item[i].type = T_ARRAY;
        v->item[i].u.arr = function_description(target.prog, target.definition, target.num_args);
    }
    sp--;
    pop_stack();
    push_refed_array(v);
    charge_eval_elements(size_t(n));
}

void f_reload_object() {
    reload_object(sp->u.ob);
    pop_stack();
}

