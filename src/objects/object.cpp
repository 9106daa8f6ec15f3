// Allocation and release of object records. An object is freed when its
// last reference goes; it must have been destructed by then.
#include "objects/object.h"

#include <cstdlib>
#include <cstring>

#include "bytecode/program.h"
#include "core/error.h"
#include "core/xalloc.h"
#include "objects/net_hooks.h"
#include "objects/swap.h"

// Creates and releases the single block that holds an object record together with its variables.
// Both totals below follow that block: allocation adds the size object_size gives, and release
// subtracts a size recomputed from the variable count of the object's current program.
int tot_alloc_object;
long tot_alloc_object_size;

// One slot is already part of object_t, so 0 and 1 variables give the same size, while 5 variables
// add 4 slots.
size_t object_size(int num_var) {
    return sizeof(object_t) + sizeof(svalue_t) * size_t(num_var > 1 ? num_var - 1 : 0);
}

object_t *get_empty_object(int num_var) {
    size_t size = object_size(num_var);
    object_t *ob = static_cast<object_t *>(xalloc(size));
    memset(ob, 0, size);
    ob->ref = 1;
    ob->swap_num = -1;
    int slots = num_var > 1 ? num_var : 1;
    for (int i = 0; i < slots; i++) ob->variables[i] = const0u;
    tot_alloc_object++;
    tot_alloc_object_size += long(size);
    return ob;
}

void dealloc_object(object_t *ob, const char *tag) {
    if (!(ob->flags & O_DESTRUCTED))
        fatal("FATAL: Object 0x%lx /%s ref count 0, but not destructed (from %s).\n",
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ob)), ob->obname ? ob->obname : "", tag);
    if (ob->sent && object_net_hooks.free_sentences) object_net_hooks.free_sentences(ob);
    remove_swap_file(ob);
    tot_alloc_object--;
    // Has to come before free_prog, because the variable count is read from the program.
    tot_alloc_object_size -= long(object_size(ob->prog ? ob->prog->num_variables : 0));
    if (ob->prog) free_prog(ob->prog, true);
    free(ob->obname);
    free(ob);
}
