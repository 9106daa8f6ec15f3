// The deep inventory walk shared by the deep_inventory efun and the object
// lists of parse_command.
#include "objects/inventory.h"

#include <vector>

#include "interpreter/interpret.h"
#include "objects/simulate.h"
#include "values/array.h"
#include "values/object.h"

namespace {

// The object after o in a depth-first walk of everything inside `top`
// (o's own inventory first when `enter`, then the objects after o, then
// those after its environments), or null at the end. The walk needs no
// stack, however deep the objects are nested.
object_t *next_inside(const object_t *top, object_t *o, bool enter) {
    if (enter && o->contains) return o->contains;
    for (; o != top; o = o->super)
        if (o->next_inv) return o->next_inv;
    return nullptr;
}

bool any_hidden_inside(object_t *ob) {
    for (object_t *o = ob->contains; o; o = next_inside(ob, o, true))
        if (o->flags & O_HIDDEN) return true;
    return false;
}

// A hidden object that may not be seen is left out with its inventory.
void collect_deep(object_t *ob, bool show_hidden, std::vector<object_t *> *out) {
    for (object_t *o = ob->contains; o;) {
        bool seen = !(o->flags & O_HIDDEN) || show_hidden;
        if (seen) out->push_back(o);
        o = next_inside(ob, o, seen);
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
