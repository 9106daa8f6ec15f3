// Function pointers from compiled LPC, where the LPC tests cannot look:
// a rebound functional keeps its program alive after the object that made
// it is freed, the guarded call, and the trace of a running functional.
#include "../compiler/compile_fixture.h"
#include "eval_fixture.h"
#include "interpreter/funptr.h"
#include "values/mapping.h"

void f_bind();

namespace {

struct FunptrTest : EvalTest, compile_helper_t {
    void SetUp() override {
        EvalTest::SetUp();
        set_up_compiler();
    }
    void TearDown() override {
        tear_down_compiler();
        EvalTest::TearDown();
    }

    static int slot_of(program_t *prog, const char *name) {
        int d = find_defined_function(prog, findstring(name));
        return d < 0 ? -1 : prog->defined_functions[d].slot;
    }
};

TEST_F(FunptrTest, ReboundFunctionalKeepsItsProgramAfterItsMakerIsFreed) {
    program_t *prog = compile("function make() { return (: $1 * 2 :); }");
    ASSERT_NE(prog, nullptr) << joined_messages();
    svalue_t made;
    {
        test_object_t maker(prog, "maker");
        ASSERT_EQ(run_function(maker.ob, slot_of(prog, "make"), {}, &made), "");
        ASSERT_EQ(made.type, T_FUNCTION);
    }
    // The maker is destructed; the pointer holds its last reference.
    EXPECT_EQ(made.u.fp->owner->flags & O_DESTRUCTED, O_DESTRUCTED);
    program_t *other = compile("int x;", "other.c");
    ASSERT_NE(other, nullptr) << joined_messages();
    test_object_t binder(other, "binder");
    *++sp = made;
    push_object(binder.ob);
    st_num_arg = 2;
    f_bind();
    funptr_t *bound = sp->u.fp;
    EXPECT_NE(bound, made.u.fp);
    // Binding dropped the original pointer and with it the maker, which
    // took the program's last holder along.
    EXPECT_EQ(prog->ref_count, 0u);
    EXPECT_EQ(prog->functional_ref_count, 1u);
    push_number(21);
    svalue_t *result = call_function_pointer(bound, 1);
    EXPECT_EQ(show(result), "42");
    pop_stack();
}

TEST_F(FunptrTest, SafeCallReportsAnErrorAndDropsTheArguments) {
    program_t *prog = compile("function make(int fail) { return fail ? (: error(\"bad\\n\") :) : (: $2 :); }");
    ASSERT_NE(prog, nullptr) << joined_messages();
    test_object_t ob(prog, "maker");
    svalue_t failing, working;
    ASSERT_EQ(run_function(ob.ob, slot_of(prog, "make"), {integer_sv(1)}, &failing), "");
    ASSERT_EQ(run_function(ob.ob, slot_of(prog, "make"), {integer_sv(0)}, &working), "");
    svalue_t *before = sp;
    push_number(1);
    push_number(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(safe_call_function_pointer(failing.u.fp, 2), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("*bad\n"), std::string::npos) << log;
    EXPECT_EQ(sp, before);
    EXPECT_EQ(csp, control_stack - 1);
    push_number(1);
    push_number(2);
    svalue_t *result = safe_call_function_pointer(working.u.fp, 2);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(show(result), "2");
    EXPECT_EQ(sp, before);
    free_svalue(&failing, "test");
    free_svalue(&working, "test");
}

// Error handler that keeps the "arguments" of the innermost frame of the
// trace that has them.
std::string traced_arguments;
svalue_t traced_result = {T_INT, 0, {0}};

svalue_t *trace_recording_master(const char *, int num_arg) {
    mapping_t *m = (sp - num_arg + 1)->u.map;
    array_t *trace = find_string_in_mapping(m, "trace")->u.arr;
    traced_arguments.clear();
    for (int i = trace->size - 1; i >= 0 && traced_arguments.empty(); i--) {
        const svalue_t *args = find_string_in_mapping(trace->item[i].u.map, "arguments");
        if (args->type == T_ARRAY) traced_arguments = show(args);
    }
    pop_n_elems(num_arg);
    return &traced_result;
}

TEST_F(FunptrTest, TraceOfAFunctionalShowsItsArguments) {
    program_t *prog = compile("mixed f() { return evaluate((: throw($1 + $2) :), 7, 8); }");
    ASSERT_NE(prog, nullptr) << joined_messages();
    test_object_t ob(prog, "tracer");
    error_hooks.apply_master = trace_recording_master;
    EXPECT_EQ(run_text(ob.ob, slot_of(prog, "f")), "error *Throw with no catch.\n");
    svalue_t expected = integer_array_sv({7, 8});
    EXPECT_EQ(traced_arguments, show(&expected));
    free_svalue(&expected, "test");
}

}  // namespace
