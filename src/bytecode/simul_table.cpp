// Storage and lookup of the simulated efun table.
#include "bytecode/simul_table.h"

#include <cstdint>

#include "values/stralloc.h"

// Maps simulated efun names to numbers and back; lookup by name finds the shared string, then
// binary-searches by its address, while lookup by number scans linearly.
object_t *simul_efun_ob;
simul_entry_t *simuls;
int num_simul_efun;
simul_info_t *simul_names;

int simul_position(const char *name, bool *found) {
    int lo = 0, hi = num_simul_efun;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (simul_names[mid].name == name) {
            *found = true;
            return mid;
        }
        // Must match the table's sort order: addresses compared as integers, not text.
        if (reinterpret_cast<uintptr_t>(simul_names[mid].name) < reinterpret_cast<uintptr_t>(name))
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = false;
    return lo;
}

int find_simul_efun(const char *name) {
    // The table holds only shared names, so text with no shared string has no number.
    char *shared = findstring(name);
    if (!shared) return -1;
    bool found;
    int pos = simul_position(shared, &found);
    return found ? simul_names[pos].index : -1;
}

const char *simul_efun_name(int index) {
    for (int i = 0; i < num_simul_efun; i++)
        if (simul_names[i].index == index) return simul_names[i].name;
    return nullptr;
}
