// libFuzzer target for the regular-expression engine and sscanf: each input
// is an option byte, a pattern and a subject. The pattern is compiled and
// searched for in the subject directly (with the group positions checked
// and a regsub into a small buffer), then handed as a pattern to regexp and
// reg_assoc and as a format to sscanf.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "efuns/efuns.h"
#include "interpreter/regexp.h"
#include "efuns/sscanf.h"
#include "fuzz_driver.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/array.h"

namespace {

// Option byte: bit 0 swaps the roles of "(" and "\(" for the direct
// compile, bits 1..3 give the number of sscanf lvalues, bits 4..7 the
// regsub buffer size.
constexpr int PARENS_ESCAPED_BIT = 1;
constexpr int LVALUES_SHIFT = 1, LVALUES_MASK = 7;
constexpr int REGSUB_SIZE_SHIFT = 4;
constexpr const char *REGSUB_TEMPLATE = "<&>\\1\\2\\9\\\\\\&\\x&";

[[noreturn]] void broken(const char *what) {
    fprintf(stderr, "fuzz_regexp: %s\n", what);
    abort();
}

// Runs body with a fresh budget; an error it raises unwinds to here, with
// the value stack put back as it was.
template <typename F>
void guarded(F body) {
    eval_cost = max_cost;
    (void)run_protected(body);
    max_eval_error = 0;
}

// A matched expression's positions: group 0 within the subject, every
// other group either unset or a span inside it.
void check_groups(const regexp_t *prog, const char *subject) {
    const char *end = subject + strlen(subject);
    for (int i = 0; i < NSUBEXP; i++) {
        const char *s = prog->startp[i], *e = prog->endp[i];
        if (!s && !e) continue;
        if (!s || !e || s < subject || e > end || s > e) broken("group positions out of order");
    }
    if (!prog->startp[0]) broken("group 0 unset after a match");
}

void run_engine(const std::string &pattern, const std::string &subject, int options) {
    regexp_user = REGEXP_USER_EFUN;
    regexp_error = nullptr;
    regexp_t *prog = regcomp(pattern.c_str(), options & PARENS_ESCAPED_BIT);
    if (!prog) {
        if (!regexp_error) broken("compile failed without a message");
        return;
    }
    guarded([&] {
        if (!regexec(prog, subject.c_str())) return;
        check_groups(prog, subject.c_str());
        char buf[16 * 4];
        size_t size = size_t(options >> REGSUB_SIZE_SHIFT) * 4;
        char *r = regsub(prog, REGSUB_TEMPLATE, buf, size);
        if (r && strlen(r) >= size) broken("regsub overran its buffer");
    });
    free_regexp(prog);
}

svalue_t string_value(const std::string &text) {
    svalue_t v{T_STRING, STRING_MALLOCED, {0}};
    v.u.string = int_string_copy(text.c_str());
    return v;
}

// regexp over ({ 7, subject, pattern }) with the low option bits as flags,
// reg_assoc with the pattern and a word pattern, and sscanf with the
// pattern as format.
void run_efuns(const std::string &pattern, const std::string &subject, int options) {
    guarded([&] {
        array_t *names = allocate_array(3);
        push_refed_array(names);
        names->item[0] = make_int_svalue(7);
        names->item[1] = string_value(subject);
        names->item[2] = string_value(pattern);
        copy_and_push_string(pattern.c_str());
        push_number(options & 3);
        st_num_arg = 3;
        f_regexp();
        pop_stack();
    });
    guarded([&] {
        copy_and_push_string(subject.c_str());
        array_t *patterns = allocate_array(2);
        push_refed_array(patterns);
        patterns->item[0] = string_value(pattern);
        patterns->item[1] = string_value("[a-z]+|\\<");
        array_t *tokens = allocate_array(2);
        push_refed_array(tokens);
        tokens->item[0] = make_int_svalue(1);
        push_number(-1);
        st_num_arg = 4;
        f_reg_assoc();
        pop_stack();
    });
    guarded([&] {
        int n = (options >> LVALUES_SHIFT) & LVALUES_MASK;
        copy_and_push_string(subject.c_str());
        copy_and_push_string(pattern.c_str());
        f_sscanf(n);
        pop_n_elems(n + 1);
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_start(argc, argv);
    return 0;
}

// Input: the option byte, then the pattern up to the first NUL byte and the
// subject after it (without a NUL byte the two halves of the rest).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size) return 0;
    int options = data[0];
    std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    size_t cut = rest.find('\0');
    std::string pattern, subject;
    if (cut == std::string::npos) {
        pattern = rest.substr(0, rest.size() / 2);
        subject = rest.substr(rest.size() / 2);
    } else {
        pattern = rest.substr(0, cut);
        subject = rest.substr(cut + 1);
        subject.resize(strlen(subject.c_str()));
    }
    run_engine(pattern, subject, options);
    run_efuns(pattern, subject, options);
    return 0;
}
