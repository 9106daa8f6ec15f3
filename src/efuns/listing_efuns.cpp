// The object listings: all_inventory, deep_inventory, livings and objects
// (optionally filtered by a callback). Hidden objects are listed only when
// the master's valid_hide accepts the current object; a listing asks that at
// most once, and only when it has a hidden object to list. Each listing
// costs one unit of the evaluation budget per object listed, charged once
// the result is on the stack; livings also pays for the objects it walks
// past.
#include <vector>

#include "bytecode/instrs.h"
#include "efuns/efuns.h"
#include "interpreter/efun_callback.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/inventory.h"
#include "objects/simulate.h"
#include "values/array.h"
#include "values/object.h"

namespace {

// Objects collected by a listing, each with a reference, released when the
// list goes.
struct object_list_t {
    std::vector<object_t *> obs;

    object_list_t() = default;
    ~object_list_t() {
        for (object_t *ob : obs) free_object(ob, "object listing");
    }
    object_list_t(const object_list_t &) = delete;
    object_list_t &operator=(const object_list_t &) = delete;

    void add(object_t *ob) {
        add_ref(ob, "object listing");
        obs.push_back(ob);
    }
};

// Whether hidden objects may be listed; asks the master only when `any`.
// The question is asked before the walk because it runs LPC code, which
// may change the lists being walked.
bool hidden_allowed(bool any) { return any && valid_hide(current_object); }

// A new array of the first n objects of obs (each gaining a reference).
array_t *array_of(const std::vector<object_t *> &obs, size_t n) {
    array_t *a = allocate_empty_array(int(n));
    for (size_t i = 0; i < n; i++) put_object(&a->item[i], obs[i], "object listing");
    return a;
}

bool any_hidden_object() {
    for (const object_t *o = obj_list; o; o = o->next_all)
        if (o->flags & O_HIDDEN) return true;
    return false;
}

// Replaces the efun's num_arg arguments by array a (taking its reference)
// and charges its elements.
void leave_array(int num_arg, array_t *a) {
    pop_n_elems(num_arg);
    push_refed_array(a);
    charge_eval_elements(size_t(a->size));
}

}  // namespace

void f_all_inventory() {
    object_t *ob = sp->u.ob;
    bool any = false;
    for (const object_t *o = ob->contains; o; o = o->next_inv) any |= (o->flags & O_HIDDEN) != 0;
    bool show_hidden = hidden_allowed(any);
    std::vector<object_t *> found;
    for (object_t *o = ob->contains; o; o = o->next_inv)
        if (!(o->flags & O_HIDDEN) || show_hidden) found.push_back(o);
    leave_array(1, array_of(found, found.size()));
}

void f_deep_inventory() { leave_array(1, deep_inventory(sp->u.ob, false)); }

void f_livings() {
    bool show_hidden = hidden_allowed(any_hidden_object());
    std::vector<object_t *> found;
    size_t limit = size_t(array_size_max()), walked = 0;
    for (object_t *o = obj_list; o && found.size() < limit; o = o->next_all, walked++)
        if ((o->flags & O_ENABLE_COMMANDS) && (!(o->flags & O_HIDDEN) || show_hidden)) found.push_back(o);
    leave_array(0, array_of(found, found.size()));
    charge_eval_steps(walked);
}

void f_objects() {
    int num_arg = st_num_arg;
    bool show_hidden = hidden_allowed(any_hidden_object());
    // The callback may destruct or create objects: it is given the objects
    // of a list taken first, and skips those destructed meanwhile.
    object_list_t all;
    for (object_t *o = obj_list; o; o = o->next_all)
        if (!(o->flags & O_HIDDEN) || show_hidden) all.add(o);
    size_t limit = size_t(array_size_max());
    if (!num_arg) {
        leave_array(0, array_of(all.obs, all.obs.size() < limit ? all.obs.size() : limit));
        return;
    }
    function_to_call_t ftc;
    process_efun_callback(0, &ftc, F_OBJECTS);
    std::vector<object_t *> kept;
    for (object_t *o : all.obs) {
        if (kept.size() == limit) break;
        if (o->flags & O_DESTRUCTED) continue;
        push_object(o);
        svalue_t *v = call_efun_callback(&ftc, 1);
        if (!v) {
            pop_n_elems(num_arg);
            push_number(0);
            return;
        }
        if (v->type == T_INT && v->u.number == 0) continue;
        kept.push_back(o);
    }
    leave_array(num_arg, array_of(kept, kept.size()));
}
