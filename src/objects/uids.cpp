// The uid tree and the root and backbone uids.
#include "objects/uids.h"

#include "core/xalloc.h"
#include "objects/avltree.h"
#include "values/stralloc.h"

tree_t *uids;
userid_t *root_uid;
userid_t *backbone_uid;

// Orders uid records by the address of their shared names.
static int uidcmp(void *a, void *b) {
    const char *x = static_cast<userid_t *>(a)->name, *y = static_cast<userid_t *>(b)->name;
    return x < y ? -1 : x > y;
}

userid_t *add_uid(const char *name) {
    char *shared = make_shared_string(name);
    userid_t probe{shared};
    if (void *found = tree_srch(uids, uidcmp, &probe)) {
        free_string(shared);
        return static_cast<userid_t *>(found);
    }
    userid_t *uid = static_cast<userid_t *>(xalloc(sizeof(userid_t)));
    uid->name = shared;
    tree_add(&uids, uid, uidcmp, nullptr);
    return uid;
}

// Gives the remembered record *slot the name `name`, creating it first.
static void set_special_uid(userid_t **slot, const char *name) {
    if (!*slot) {
        *slot = add_uid(name);
        return;
    }
    tree_delete(&uids, *slot, uidcmp);
    free_string((*slot)->name);
    (*slot)->name = make_shared_string(name);
    tree_add(&uids, *slot, uidcmp, nullptr);
}

void set_root_uid(const char *name) { set_special_uid(&root_uid, name); }
void set_backbone_uid(const char *name) { set_special_uid(&backbone_uid, name); }
