// Building the simulated efun table from the simul_efun object: loading it
// at start-up, numbering its functions and marking their names in the
// identifier table.
#include "objects/simul_efun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bytecode/program.h"
#include "bytecode/simul_table.h"
#include "compiler/ident.h"
#include "core/error.h"
#include "core/xalloc.h"
#include "objects/object_name.h"
#include "objects/simulate.h"
#include "values/object.h"
#include "values/stralloc.h"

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
    program_t *prog = object_program(ob);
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

