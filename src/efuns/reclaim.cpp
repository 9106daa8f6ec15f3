// reclaim_objects: walks the variables of every object and drops the
// references to destructed objects that they hold, in arrays, class values,
// mapping keys and values and the bound arguments of function pointers.
#include <unordered_map>

#include "bytecode/program.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/simulate.h"
#include "values/array.h"
#include "values/funptr.h"
#include "values/mapping.h"
#include "values/object.h"

// Values nested deeper than this are not walked.
constexpr int MAX_RECLAIM_DEPTH = 25;

namespace {

struct reclaim_walk_t {
    // The shallowest level at which each aggregate was walked: reached
    // again no shallower, it is not walked again, so shared and cyclic
    // values cost a bounded walk.
    std::unordered_map<const void *, int> walked;
    int removed = 0;

    // True when the aggregate at p, met at `level`, is to be walked.
    bool enter(const void *p, int level) {
        auto [it, fresh] = walked.try_emplace(p, level);
        if (fresh) return true;
        if (it->second <= level) return false;
        it->second = level;
        return true;
    }

    void items(svalue_t *item, int n, int level) {
        for (int i = 0; i < n; i++) value(&item[i], level);
    }

    // `level` is the nesting of v itself: a variable's value is level 1,
    // an element of a level n value level n + 1.
    void value(svalue_t *v, int level) {
        if (level > MAX_RECLAIM_DEPTH) return;
        switch (v->type) {
        case T_OBJECT:
            if (!(v->u.ob->flags & O_DESTRUCTED)) return;
            free_object(v->u.ob, "reclaim_objects");
            *v = const0u;
            removed++;
            return;
        case T_ARRAY:
        case T_CLASS:
            if (enter(v->u.arr, level)) items(v->u.arr->item, v->u.arr->size, level + 1);
            return;
        case T_MAPPING: {
            mapping_t *m = v->u.map;
            if (!enter(m, level)) return;
            removed += remove_destructed_keys(m);
            for (int b = 0; b <= m->table_size; b++)
                for (mapping_node_t *n = m->table[b]; n; n = n->next) {
                    value(&n->key, level + 1);
                    value(&n->value, level + 1);
                }
            return;
        }
        case T_FUNCTION: {
            array_t *args = v->u.fp->args;
            if (args && enter(args, level)) items(args->item, args->size, level + 1);
            return;
        }
        default:
            return;
        }
    }
};

}  // namespace

void f_reclaim_objects() {
    reclaim_walk_t walk;
    for (object_t *ob = obj_list; ob; ob = ob->next_all) {
        const program_t *prog = object_program(ob);
        if (!prog) continue;
        walk.items(ob->variables, prog->num_variables, 1);
    }
    push_number(walk.removed);
}
