// Shared set-up for the evaluator tests: a freshly reset driver state,
// running a function of a hand-built object the way a driver apply does
// (under a top-level error context), and printing values.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecode/instrs.h"
#include "core/error.h"
#include "core/platform.h"
#include "core/process.h"
#include "driver/driver_state.h"
#include "interpreter/eoperators.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "lpc_asm.h"

inline lpc_asm_t &lpc_asm_t::efun(const char *name, int n) {
    for (const keyword_t &k : predefs) {
        if (strcmp(k.word, name)) continue;
        int token = k.token & EFUN_TOKEN_MASK;
        efun_call_code_t c = encode_efun_call(token, n, instrs[token].max_args);
        for (int i = 0; i < c.length; i++) byte(c.bytes[i]);
        return *this;
    }
    ADD_FAILURE() << "no efun " << name;
    return *this;
}

struct EvalTest : ::testing::Test {
    void SetUp() override {
        static bool clock_ready = false;
        if (!clock_ready) init_profile_clock();
        clock_ready = true;
        reset_driver_state();
    }
    void TearDown() override {
        EXPECT_EQ(sp, start_of_stack - 1) << "value stack left unbalanced";
        EXPECT_EQ(csp, control_stack - 1) << "control stack left unbalanced";
        EXPECT_EQ(current_error_context, nullptr);
        EXPECT_EQ(num_varargs, 0);
        EXPECT_EQ(lvalue_hold.type, T_INT);
        reset_driver_state();
    }
};

// Calls function `slot` of ob with `args` (moved onto the stack, owned by
// the call from then on) as a driver apply. On success returns "" and moves
// the result into *result; on an error returns its text.
inline std::string run_function(object_t *ob, int slot, std::vector<svalue_t> args, svalue_t *result) {
    error_context_t econ;
    if (!save_context(&econ)) return "no context";
    try {
        for (svalue_t &a : args) *++sp = a;
        push_control_stack(FRAME_FUNCTION | FRAME_OBJECT_CHANGED);
        csp->num_local_variables = int(args.size());
        previous_ob = current_object;
        current_object = ob;
        current_prog = ob->prog;
        caller_type = ORIGIN_DRIVER;
        function_def_t *def = setup_new_frame(slot);
        eval_instruction(current_prog->code + def->address);
        *result = *sp--;
    } catch (const error_exception_t &e) {
        restore_context(&econ);
        pop_context(&econ);
        *result = const0;
        return e.text;
    }
    pop_context(&econ);
    return "";
}

// The value as the error texts print it.
inline std::string show(const svalue_t *v) {
    std::string s;
    print_svalue(v, &s);
    return s;
}

// Result text of a run: the printed result, or "error <text>".
inline std::string run_text(object_t *ob, int slot, std::vector<svalue_t> args = {}) {
    svalue_t r;
    std::string err = run_function(ob, slot, std::move(args), &r);
    if (!err.empty()) return "error " + err;
    std::string s = show(&r);
    free_svalue(&r, "test");
    return s;
}

inline svalue_t integer_sv(int32_t n) { return make_int_svalue(n); }
inline svalue_t real_sv(float f) {
    svalue_t v{T_FLOAT, 0, {0}};
    v.u.real = f;
    return v;
}
// A new malloced string value (count 1).
inline svalue_t str_sv(const char *s) {
    svalue_t v{T_STRING, STRING_MALLOCED, {0}};
    v.u.string = int_string_copy(s);
    return v;
}
// A new array value of integers (count 1).
inline svalue_t integer_array_sv(std::initializer_list<int> items) {
    array_t *a = allocate_array(int(items.size()));
    int i = 0;
    for (int n : items) a->item[i++] = make_int_svalue(n);
    svalue_t v{T_ARRAY, 0, {0}};
    v.u.arr = a;
    return v;
}
