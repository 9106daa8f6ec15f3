// The deep inventory walk shared by the deep_inventory efun and the object
// lists of parse_command.
#include "objects/inventory.h"

#include <vector>

#include "interpreter/interpret.h"
#include "objects/simulate.h"
#include "values/array.h"
#include "values/object.h"

namespace {

bool any_hidden_inside(const object_t *ob) {
    for (const object_t *o = ob->contains; o; o = o->next_inv)
        if ((o->flags & O_HIDDEN) || any_hidden_inside(o)) return true;
    return false;
}

void collect_deep(object_t *ob, bool show_hidden, std::vector<object_t *> *out) {
    for (object_t *o = ob->contains; o; o = o->next_inv) {
        if ((o->flags & O_HIDDEN) && !show_hidden) continue;
        out->push_back(o);
        collect_deep(o, show_hidden, out);
    }
}

}  // namespace

array_t *deep_inventory(object_t *ob, bool with_self) {
    // valid_hide runs LPC code, which may change the inventories: it is
    // asked before the walk, and nothing runs between the walk and the
    // references taken below.
    bool show_hidden = any_hidden_inside(ob) && valid_hide(current_object);
    std::vector<object_t *> found;
    if (with_self) found.push_back(ob);
    collect_deep(ob, show_hidden, &found);
    array_t *a = allocate_empty_array(int(found.size()));
    for (size_t i = 0; i < found.size(); i++) put_object(&a->item[i], found[i], "deep_inventory");
    return a;
}
