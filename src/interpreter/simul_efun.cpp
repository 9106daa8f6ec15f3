// The simulated efun table. simul_names is kept sorted by the address of the
// shared name so that rebuilding after a reload finds each name's number.
#include "interpreter/simul_efun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compiler/ident.h"
#include "compiler/program.h"
#include "core/error.h"
#include "core/main.h"
#include "core/xalloc.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "objects/object.h"
#include "objects/object_name.h"
#include "objects/simulate.h"
#include "values/push.h"
#include "values/stralloc.h"

object_t *simul_efun_ob;
simul_entry_t *simuls;
int num_simul_efun;

struct simul_info_t {
    char *name;  // shared, one reference
    int index;
};
static simul_info_t *simul_names;

// Position of shared name `name` in simul_names, or where it would go.
static int simul_position(const char *name, bool *found) {
    int lo = 0, hi = num_simul_efun;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (simul_names[mid].name == name) {
            *found = true;
            return mid;
        }
        if (reinterpret_cast<uintptr_t>(simul_names[mid].name) < reinterpret_cast<uintptr_t>(name))
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = false;
    return lo;
}

// Marks the identifier of `name` as simulated efun `index`, or clears the
// marking when index is -1.
static void mark_identifier(const char *name, int index) {
    ident_hash_elem_t *id = find_or_add_perm_ident(name);
    if (index < 0) {
        if (id->simul_index < 0) return;
        id->simul_index = -1;
        id->token &= uint16_t(~ID_SIMUL_EFUN);
        id->value--;
        return;
    }
    if (id->simul_index < 0) id->value++;
    id->simul_index = int16_t(index);
    id->token |= ID_SIMUL_EFUN;
}

// Enters `name` (shared) as backed by definition `def` at runtime slot `slot`.
static void enter_simul(char *name, const function_def_t *def, int slot) {
    bool found;
    int pos = simul_position(name, &found);
    if (found) {
        int n = simul_names[pos].index;
        simuls[n].func = def;
        simuls[n].index = slot;
        mark_identifier(name, n);
        return;
    }
    int n = num_simul_efun++;
    simul_names = static_cast<simul_info_t *>(xrealloc(simul_names, sizeof(simul_info_t) * size_t(num_simul_efun)));
    simuls = static_cast<simul_entry_t *>(xrealloc(simuls, sizeof(simul_entry_t) * size_t(num_simul_efun)));
    memmove(&simul_names[pos + 1], &simul_names[pos], sizeof(simul_info_t) * size_t(n - pos));
    simul_names[pos].name = ref_string(name);
    simul_names[pos].index = n;
    simuls[n].func = def;
    simuls[n].index = slot;
    mark_identifier(name, n);
}

// Slot flags that keep a function out of the table.
constexpr uint16_t NOT_A_SIMUL = FN_UNDEFINED | FN_PROTOTYPE | FN_ALIAS | MOD_STATIC | MOD_PRIVATE;

void set_simul_efun(object_t *ob) {
    add_ref(ob, "set_simul_efun");
    if (simul_efun_ob) free_object(simul_efun_ob, "set_simul_efun");
    simul_efun_ob = ob;
    for (int i = 0; i < num_simul_efun; i++) {
        simuls[simul_names[i].index].func = nullptr;
        mark_identifier(simul_names[i].name, -1);
    }
    program_t *prog = ob->prog;
    for (int slot = 0; slot < prog->num_runtime_functions; slot++) {
        if (prog->function_flags[slot] & NOT_A_SIMUL) continue;
        function_target_t target = resolve_function_slot(prog, slot);
        const function_def_t *def = &target.prog->defined_functions[target.definition];
        if (def->name[0] == '#') continue;
        enter_simul(def->name, def, slot);
    }
}

void init_simul_efun(const char *file) {
    if (!file || !*file) {
        fprintf(stderr, "No simul_efun\n");
        return;
    }
    char name[LOAD_NAME_SIZE];
    if (strip_name(file, name, sizeof name) != STRIP_OK) error("Ilegal simul_efun file name '%s'\n", file);
    object_t *ob = int_load_object(name);
    if (!ob) {
        fprintf(stderr, "The simul_efun file %s was not loaded.\n", file);
        fflush(stdout);
        exit(-1);
    }
    set_simul_efun(ob);
}

int find_simul_efun(const char *name) {
    char *shared = findstring(name);
    if (!shared) return -1;
    bool found;
    int pos = simul_position(shared, &found);
    return found ? simul_names[pos].index : -1;
}

void call_simul_efun(int index, int num_arg) {
    if (current_object->flags & O_DESTRUCTED) {
        pop_n_elems(num_arg);
        push_undefined();
        return;
    }
    if (!simuls[index].func) error("Function is no longer a simul_efun.\n");
    simul_efun_ob->time_of_ref = int32_t(current_time);
    push_control_stack(FRAME_FUNCTION | FRAME_OBJECT_CHANGED);
    current_prog = simul_efun_ob->prog;
    caller_type = ORIGIN_SIMUL_EFUN;
    csp->num_local_variables = num_arg;
    const function_def_t *def = setup_new_frame(simuls[index].index);
    previous_ob = current_object;
    current_object = simul_efun_ob;
    eval_instruction(current_prog->code + def->address);
}
