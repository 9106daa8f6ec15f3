// String efuns on one or two strings: case changes, comparison, searching,
// and splitting into and joining from arrays (implode also folds an array
// with a function).
#include <cstring>

#include "bytecode/instrs.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/efun_callback.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/array.h"
#include "values/stralloc.h"

static constexpr char CASE_OFFSET = 'a' - 'A';

static bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
static bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

void f_capitalize() {
    if (!is_lower(sp->u.const_string[0])) return;
    unlink_string_svalue(sp);
    sp->u.string[0] = char(sp->u.string[0] - CASE_OFFSET);
}

// Changes every letter for which `from` holds by `delta`, on a private copy
// made only when there is such a letter; otherwise the string stays as it is.
static void change_case(bool (*from)(char), int delta) {
    size_t len = svalue_strlen(sp);
    const char *s = sp->u.const_string;
    size_t i = 0;
    while (i < len && !from(s[i])) i++;
    if (i == len) return;
    unlink_string_svalue(sp);
    char *t = sp->u.string;
    for (; i < len; i++)
        if (from(t[i])) t[i] = char(t[i] + delta);
}

void f_lower_case() { change_case(is_upper, CASE_OFFSET); }
void f_upper_case() { change_case(is_lower, -CASE_OFFSET); }

void f_strcmp() {
    int r = strcmp(sp[-1].u.const_string, sp->u.const_string);
    pop_2_elems();
    push_number(r);
}

// Position of the first (or last) occurrence of the len bytes at p in the
// slen bytes at s, or -1; an empty or too long pattern is never found.
static int find_in_string(const char *s, size_t slen, const char *p, size_t plen, bool last) {
    if (plen == 0 || plen > slen) return -1;
    if (!last) {
        const void *hit = memmem(s, slen, p, plen);
        return hit ? int(static_cast<const char *>(hit) - s) : -1;
    }
    for (size_t i = slen - plen + 1; i-- > 0;)
        if (s[i] == p[0] && !memcmp(s + i, p, plen)) return int(i);
    return -1;
}

void f_strsrch() {
    svalue_t *arg = sp - st_num_arg + 1;
    bool last = st_num_arg > 2 && arg[2].u.number;
    const char *s = arg[0].u.const_string;
    size_t slen = svalue_strlen(&arg[0]);
    int pos;
    if (arg[1].type == T_INT) {
        char c = char(arg[1].u.number);
        pos = c ? find_in_string(s, slen, &c, 1, last) : -1;
    } else {
        pos = find_in_string(s, slen, arg[1].u.const_string, svalue_strlen(&arg[1]), last);
    }
    pop_n_elems(st_num_arg);
    push_number(pos);
}

// explode costs one unit of the budget per piece.
void f_explode() {
    array_t *a = explode_string(sp[-1].u.const_string, svalue_strlen(sp - 1), sp->u.const_string, svalue_strlen(sp));
    pop_2_elems();
    push_refed_array(a);
    charge_eval_elements(size_t(a->size));
}

// implode(arr, fn [, start]): the fold acc = fn(acc, element), starting
// from start or, without it, from the first element. The accumulator lives
// on the stack above the arguments; a call that yields nothing gives 0.
static void implode_fold(int num_arg) {
    svalue_t *arg = sp - num_arg + 1;
    array_t *arr = arg[0].u.arr;
    function_to_call_t ftc = {arg[1].u.fp, nullptr, nullptr, nullptr, 0};
    int next = 0;
    check_stack_room(1);
    if (num_arg > 2) assign_svalue_no_free(++sp, &arg[2]);
    else if (arr->size) assign_svalue_no_free(++sp, &arr->item[next++]);
    else *++sp = const0;
    svalue_t *acc = sp;
    for (; next < arr->size; next++) {
        check_stack_room(2);
        assign_svalue_no_free(++sp, acc);
        assign_svalue_no_free(++sp, &arr->item[next]);
        svalue_t *r = call_efun_callback(&ftc, 2);
        if (!r) {
            assign_svalue(acc, &const0);
            break;
        }
        assign_svalue(acc, r);
    }
    svalue_t result = *sp--;
    pop_n_elems(num_arg);
    *++sp = result;
}

// implode(arr, sep): the string elements joined with sep; with a function,
// the fold above.
void f_implode() {
    svalue_t *arg = sp - st_num_arg + 1;
    if (arg[1].type == T_FUNCTION) {
        implode_fold(st_num_arg);
        return;
    }
    if (st_num_arg > 2) error("Third argument to implode() is illegal with implode(array, string)\n");
    char *joined = implode_string(arg[0].u.arr, arg[1].u.const_string, svalue_strlen(&arg[1]));
    pop_2_elems();
    push_malloced_string(joined);
}
