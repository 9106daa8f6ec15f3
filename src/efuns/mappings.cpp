// Mapping efuns that need no call back into LPC: allocate_mapping, keys,
// values, map_delete and match_path. allocate_mapping costs one unit of the
// budget per bucket it makes, keys and values one per element.
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/array.h"
#include "values/mapping.h"

void f_allocate_mapping() {
    mapping_t *m = allocate_mapping(sp->u.number);
    sp--;
    push_refed_mapping(m);
    charge_eval_elements(size_t(m->table_size) + 1);
}

void f_keys() {
    charge_eval_elements(sp->u.map->count);
    array_t *a = mapping_indices(sp->u.map);
    pop_stack();
    push_refed_array(a);
}

void f_values() {
    charge_eval_elements(sp->u.map->count);
    array_t *a = mapping_values(sp->u.map);
    pop_stack();
    push_refed_array(a);
}

void f_map_delete() {
    mapping_delete(sp[-1].u.map, sp);
    pop_2_elems();
}

void f_match_path() {
    svalue_t found;
    assign_svalue_no_free(&found, match_path(sp[-1].u.map, sp->u.const_string));
    pop_2_elems();
    *++sp = found;
}
