// Class values: allocation with zero members or with members moved in from
// other slots, and release of the members last to first.
#include "values/class.h"

#include <cstdlib>
#include <cstring>

#include "core/xalloc.h"

// Block of n members with count 1, members unset.
static array_t *new_class_block(int n) {
    array_t *c = static_cast<array_t *>(xalloc(array_bytes(n)));
    c->ref = 1;
    c->size = static_cast<uint16_t>(n);
    return c;
}

array_t *allocate_class_by_size(int n) {
    array_t *c = new_class_block(n);
    for (int i = 0; i < n; i++) c->item[i] = const0;
    return c;
}

array_t *allocate_class_from(int member_count, const svalue_t *members) {
    array_t *c = new_class_block(member_count);
    if (member_count) memcpy(static_cast<void *>(c->item), members, sizeof(svalue_t) * size_t(member_count));
    return c;
}

void dealloc_class(array_t *c) {
    for (int i = c->size; i-- > 0;) free_svalue(&c->item[i], "dealloc_class");
    free(c);
}
