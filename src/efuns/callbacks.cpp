// The efuns that call back into LPC for every element: filter and map on
// arrays, strings and mappings, sort_array, unique_array and unique_mapping.
// Their temporaries live on the evaluator stack or in holders that an error
// unwinding through the efun releases.
#include <vector>

#include "bytecode/instrs.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/apply.h"
#include "interpreter/efun_callback.h"
#include "interpreter/funptr.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "objects/simulate.h"
#include "values/array.h"
#include "values/mapping.h"
#include "values/object.h"

namespace {

// Copies of values kept for the length of one efun (keys computed by a
// callback, a snapshot of a mapping's entries); released when it goes.
struct value_list_t {
    std::vector<svalue_t> items;

    explicit value_list_t(size_t n = 0) : items(n, svalue_t{T_INVALID, 0, {0}}) {}
    ~value_list_t() {
        for (svalue_t &v : items) free_svalue(&v, "value_list");
    }
    value_list_t(const value_list_t &) = delete;
    value_list_t &operator=(const value_list_t &) = delete;

    void add(const svalue_t *v) {
        items.push_back(svalue_t{T_INVALID, 0, {0}});
        assign_svalue_no_free(&items.back(), v);
    }
};

// True for a callback result that keeps an element: anything but nothing
// and the integer 0.
inline bool keeps(const svalue_t *v) { return v && !(v->type == T_INT && v->u.number == 0); }

// Replaces the efun's num_arg arguments by the value on top of the stack.
void leave_result_of(int num_arg) {
    svalue_t result = *sp--;
    pop_n_elems(num_arg);
    *++sp = result;
}

void filter_array(int num_arg) {
    array_t *arr = (sp - num_arg + 1)->u.arr;
    if (!arr->size) {
        pop_n_elems(num_arg - 1);
        return;
    }
    function_to_call_t ftc;
    process_efun_callback(1, &ftc, F_FILTER);
    int size = arr->size;
    std::vector<char> flags(size_t(size), 0);
    for (int i = 0; i < size; i++) {
        push_copy(&arr->item[i]);
        flags[size_t(i)] = keeps(call_efun_callback(&ftc, 1));
    }
    push_refed_array(filter_array_by_flags(arr, flags.data()));
    leave_result_of(num_arg);
}

void filter_mapping(int num_arg) {
    mapping_t *m = (sp - num_arg + 1)->u.map;
    function_to_call_t ftc;
    process_efun_callback(1, &ftc, F_FILTER);
    // The callback may change m: the walk reads a snapshot of its entries.
    value_list_t entries;
    entries.items.reserve(size_t(m->count) * 2);
    for (int b = m->table_size; b >= 0; b--) {
        for (mapping_node_t *node = m->table[b]; node; node = node->next) {
            entries.add(&node->key);
            entries.add(&node->value);
        }
    }
    mapping_t *result = allocate_mapping(0);
    push_refed_mapping(result);
    for (size_t i = 0; i < entries.items.size(); i += 2) {
        svalue_t *key = &entries.items[i], *value = &entries.items[i + 1];
        push_copy(key);
        push_copy(value);
        svalue_t *v = call_efun_callback(&ftc, 2);
        if (!v) break;
        if (keeps(v)) assign_svalue_no_free(find_for_insert(result, key, 1), value);
    }
    leave_result_of(num_arg);
}

void map_array(int num_arg) {
    array_t *arr = (sp - num_arg + 1)->u.arr;
    if (!arr->size) {
        pop_n_elems(num_arg);
        push_refed_array(allocate_array(0));
        return;
    }
    function_to_call_t ftc;
    process_efun_callback(1, &ftc, F_MAP);
    int size = arr->size;
    array_t *result = allocate_array(size);
    push_refed_array(result);
    for (int i = 0; i < size; i++) {
        push_copy(&arr->item[i]);
        svalue_t *v = call_efun_callback(&ftc, 1);
        if (!v) break;
        assign_svalue(&result->item[i], v);
    }
    leave_result_of(num_arg);
}

// The object that a function name given to map on a string is called in,
// checked before the general rule so that a missing one gets its own text.
void check_map_string_object(svalue_t *where) {
    object_t *ob = nullptr;
    if (where->type == T_OBJECT) {
        ob = where->u.ob;
    } else if (where->type == T_STRING) {
        ob = find_object(where->u.string);
        if (ob && !object_visible(ob)) ob = nullptr;
    }
    if (!ob || (ob->flags & O_DESTRUCTED)) error("Bad argument 3 to map_string.\n");
}

// Mask of the character a callback result replaces the old one with; a
// result whose low byte is 0 leaves the character as it is.
constexpr int32_t CHAR_MASK = 0xFF;

void map_string(int num_arg) {
    svalue_t *arg = sp - num_arg + 1;
    if (arg[1].type == T_STRING && num_arg > 2) check_map_string_object(&arg[2]);
    function_to_call_t ftc;
    process_efun_callback(1, &ftc, F_MAP);
    unlink_string_svalue(arg);
    char *text = arg->u.string;
    size_t len = svalue_strlen(arg);
    for (size_t i = 0; i < len; i++) {
        push_number(static_cast<unsigned char>(text[i]));
        svalue_t *v = call_efun_callback(&ftc, 1);
        if (!v) break;
        if (v->type == T_INT && (v->u.number & CHAR_MASK)) text[i] = char(v->u.number & CHAR_MASK);
    }
    pop_n_elems(num_arg - 1);
}

void map_mapping(int num_arg) {
    mapping_t *m = (sp - num_arg + 1)->u.map;
    function_to_call_t ftc;
    process_efun_callback(1, &ftc, F_MAP);
    // The copy is private to this efun, so the callback cannot change it.
    mapping_t *result = copy_mapping(m);
    push_refed_mapping(result);
    for (int b = result->table_size; b >= 0; b--) {
        for (mapping_node_t *node = result->table[b]; node; node = node->next) {
            push_copy(&node->key);
            push_copy(&node->value);
            svalue_t *v = call_efun_callback(&ftc, 2);
            if (!v) {
                leave_result_of(num_arg);
                return;
            }
            assign_svalue(&node->value, v);
        }
    }
    leave_result_of(num_arg);
}

// sort_array's comparison through a callback: its integer result, else 0.
int compare_by_callback(const svalue_t *a, const svalue_t *b, void *ctx) {
    push_copy(a);
    push_copy(b);
    svalue_t *v = call_efun_callback(static_cast<function_to_call_t *>(ctx), 2);
    return v && v->type == T_INT ? v->u.number : 0;
}

// Comparisons of the built-in sort cost the budget as the steps of any
// other walk: the sort's running time is not bounded by its result.
size_t sort_compares;
void charge_sort_compare() {
    if (++sort_compares < WALK_STEPS_PER_EVAL_UNIT) return;
    sort_compares = 0;
    charge_eval_units(1);
}

}  // namespace

void f_filter() {
    if ((sp - st_num_arg + 1)->type == T_MAPPING) filter_mapping(st_num_arg);
    else filter_array(st_num_arg);
}

void f_map() {
    switch ((sp - st_num_arg + 1)->type) {
    case T_MAPPING:
        map_mapping(st_num_arg);
        break;
    case T_STRING:
        map_string(st_num_arg);
        break;
    default:
        map_array(st_num_arg);
        break;
    }
}

void f_sort_array() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    array_t *arr = arg->u.arr;
    if (arg[1].type == T_INT) {
        push_refed_array(builtin_sort_array(arr, arg[1].u.number, charge_sort_compare));
        leave_result_of(num_arg);
        return;
    }
    function_to_call_t ftc;
    process_efun_callback(1, &ftc, F_SORT_ARRAY);
    check_for_destr(arr);
    array_t *sorted = copy_array(arr);
    push_refed_array(sorted);
    sort_svalues(sorted->item, sorted->size, compare_by_callback, &ftc);
    leave_result_of(num_arg);
}

void f_unique_array() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    array_t *arr = arg->u.arr;
    if (!arr->size) {
        pop_n_elems(num_arg - 1);
        return;
    }
    int size = arr->size;
    value_list_t keys(static_cast<size_t>(size));
    for (int i = 0; i < size; i++) {
        svalue_t *v = nullptr;
        const svalue_t *item = &arr->item[i];
        if (arg[1].type == T_FUNCTION) {
            push_copy(item);
            v = call_function_pointer(arg[1].u.fp, 1);
        } else if (item->type == T_OBJECT && !(item->u.ob->flags & O_DESTRUCTED)) {
            v = apply(arg[1].u.string, item->u.ob, 0, ORIGIN_EFUN);
        }
        if (v) assign_svalue_no_free(&keys.items[size_t(i)], v);
    }
    const svalue_t *skip = num_arg > 2 ? &arg[2] : &const0;
    push_refed_array(unique_array_groups(arr, keys.items.data(), skip));
    leave_result_of(num_arg);
}

void f_unique_mapping() {
    int num_arg = st_num_arg;
    array_t *arr = (sp - num_arg + 1)->u.arr;
    if (!arr->size) {
        pop_n_elems(num_arg);
        push_refed_mapping(allocate_mapping(0));
        return;
    }
    function_to_call_t ftc;
    process_efun_callback(1, &ftc, F_UNIQUE_MAPPING);
    int size = arr->size;
    value_list_t keys(static_cast<size_t>(size));
    for (int i = size - 1; i >= 0; i--) {
        push_copy(&arr->item[i]);
        svalue_t *v = call_efun_callback(&ftc, 1);
        if (v) assign_svalue_no_free(&keys.items[size_t(i)], v);
    }
    push_refed_mapping(unique_mapping_groups(arr, keys.items.data()));
    leave_result_of(num_arg);
}
