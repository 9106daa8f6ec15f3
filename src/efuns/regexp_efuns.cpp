// The regular-expression efuns: regexp over a string or an array of them,
// and reg_assoc, which splits a string into the matches of a list of
// patterns and the text between them.
#include "efuns/regexp_efuns.h"

#include <vector>

#include "bytecode/instrs.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/array.h"
#include "values/stralloc.h"

// Bits of regexp()'s third argument.
constexpr int REGEXP_WITH_INDEX = 1;  // each taken string is followed by its 1-based index
constexpr int REGEXP_INVERT = 2;      // take the strings that do not match

regexp_ptr compile_efun_regexp(const char *pattern) {
    regexp_user = REGEXP_USER_EFUN;
    regexp_error = nullptr;
    regexp_t *prog = regcomp(pattern, 0);
    if (!prog) error("%s", regexp_error);
    return regexp_ptr(prog);
}

int efun_regexec(regexp_t *prog, const char *subject) {
    regexp_user = REGEXP_USER_EFUN;
    regexp_error = nullptr;
    int matched = regexec(prog, subject);
    if (!matched && regexp_error) error("%s", regexp_error);
    return matched;
}

// The strings of v that match pattern (or, with REGEXP_INVERT, do not), in
// order, each followed by its index with REGEXP_WITH_INDEX. Non-strings are
// never taken. Returns a new array (count 1) or the_null_array.
static array_t *match_regexp(array_t *v, const char *pattern, int flags) {
    if (!v->size) return &the_null_array;
    regexp_ptr prog = compile_efun_regexp(pattern);
    std::vector<char> taken(v->size);
    int count = 0;
    for (int i = 0; i < v->size; i++) {
        if (v->item[i].type != T_STRING) continue;
        bool match = efun_regexec(prog.get(), v->item[i].u.const_string);
        taken[size_t(i)] = match != bool(flags & REGEXP_INVERT);
        count += taken[size_t(i)];
    }
    int per_string = flags & REGEXP_WITH_INDEX ? 2 : 1;
    array_t *result = allocate_empty_array(count * per_string);
    svalue_t *out = result->item;
    for (int i = 0; i < v->size; i++) {
        if (!taken[size_t(i)]) continue;
        assign_svalue_no_free(out++, &v->item[i]);
        if (per_string == 2) *out++ = make_int_svalue(i + 1);
    }
    return result;
}

void f_regexp() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    int flags = 0;
    if (num_arg > 2) {
        if (arg[2].type != T_INT) error("Bad argument 3 to regexp()\n");
        if (arg[0].type == T_STRING) error("3rd argument illegal for regexp(string, string)\n");
        flags = arg[2].u.number;
    }
    if (arg[0].type == T_STRING) {
        regexp_ptr prog = compile_efun_regexp(arg[1].u.const_string);
        int matched = efun_regexec(prog.get(), arg[0].u.const_string);
        pop_n_elems(num_arg);
        push_number(matched);
        return;
    }
    array_t *result = match_regexp(arg[0].u.arr, arg[1].u.const_string, flags);
    pop_n_elems(num_arg);
    push_refed_array(result);
}

namespace {

// One match found by reg_assoc's scan.
struct assoc_match_t {
    const char *start, *end;
    int pattern;
};

// Scans str as reg_assoc does: at each position the pattern matching right
// there wins (the earliest such), else the match starting first (ties to
// the earlier pattern); the scan goes on after the match (one character on
// after an empty match right there) and ends at the end of str or when
// nothing matches.
std::vector<assoc_match_t> scan_matches(const char *str, const std::vector<regexp_ptr> &progs) {
    std::vector<assoc_match_t> found;
    for (const char *p = str; *p;) {
        assoc_match_t best{nullptr, nullptr, -1};
        for (size_t i = 0; i < progs.size(); i++) {
            regexp_t *prog = progs[i].get();
            if (!efun_regexec(prog, p)) continue;
            if (best.pattern >= 0 && prog->startp[0] >= best.start) continue;
            best = {prog->startp[0], prog->endp[0], int(i)};
            if (best.start == p) break;
        }
        if (best.pattern < 0) break;
        found.push_back(best);
        p = best.end == p ? p + 1 : best.end;
    }
    return found;
}

svalue_t substring_svalue(const char *from, const char *to) {
    svalue_t v{T_STRING, STRING_MALLOCED, {0}};
    v.u.string = int_string_copy_n(from, size_t(to - from));
    return v;
}

}  // namespace

void f_reg_assoc() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    if (arg[2].type != T_ARRAY) error("Bad argument 3 to reg_assoc()\n");
    array_t *patterns = arg[1].u.arr, *tokens = arg[2].u.arr;
    if (patterns->size != tokens->size) error("Pattern and token array sizes must be identical.\n");
    for (int i = 0; i < patterns->size; i++)
        if (patterns->item[i].type != T_STRING) error("Non-string found in pattern array.\n");
    std::vector<regexp_ptr> progs;
    progs.reserve(patterns->size);
    for (int i = 0; i < patterns->size; i++) progs.push_back(compile_efun_regexp(patterns->item[i].u.const_string));

    const char *str = arg[0].u.const_string;
    std::vector<assoc_match_t> found = scan_matches(str, progs);
    const svalue_t *default_token = num_arg > 3 ? &arg[3] : &const0;
    int size = int(2 * found.size() + 1);
    // The second array has the size the first was allowed.
    array_t *texts = allocate_array(size);
    array_t *kinds = allocate_array(size);
    const char *from = str;
    for (size_t i = 0; i < found.size(); i++) {
        texts->item[2 * i] = substring_svalue(from, found[i].start);
        texts->item[2 * i + 1] = substring_svalue(found[i].start, found[i].end);
        assign_svalue_no_free(&kinds->item[2 * i], default_token);
        assign_svalue_no_free(&kinds->item[2 * i + 1], &tokens->item[found[i].pattern]);
        from = found[i].end;
    }
    texts->item[size - 1] = substring_svalue(from, from + strlen(from));
    assign_svalue_no_free(&kinds->item[size - 1], default_token);
    array_t *result = allocate_empty_array(2);
    result->item[0] = svalue_t{T_ARRAY, 0, {0}};
    result->item[0].u.arr = texts;
    result->item[1] = svalue_t{T_ARRAY, 0, {0}};
    result->item[1].u.arr = kinds;
    pop_n_elems(num_arg);
    push_refed_array(result);
}
