// Micro-benchmarks of the instruction loop on hand-assembled programs: a
// call-heavy one (recursive Fibonacci) and loop-heavy ones (a counting for
// loop with integer arithmetic, and a foreach over an array). The code is
// what the compiler generates for the LPC shown above each benchmark.
#include <benchmark/benchmark.h>

#include "../tests/unit/interpreter/lpc_asm.h"
#include "core/error.h"
#include "core/platform.h"
#include "core/process.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"

namespace {

// Calls function `slot` of ob with one integer argument as a driver apply
// does and returns the integer result.
int32_t apply_int(object_t *ob, int slot, int32_t arg) {
    eval_cost = max_cost;
    error_scope_t scope;
    push_number(arg);
    push_control_stack(FRAME_FUNCTION | FRAME_OBJECT_CHANGED);
    csp->num_local_variables = 1;
    current_object = ob;
    current_prog = ob->prog;
    caller_type = ORIGIN_DRIVER;
    function_def_t *def = setup_new_frame(slot);
    eval_instruction(current_prog->code + def->address);
    int32_t r = sp->u.number;
    pop_stack();
    return r;
}

struct bench_setup_t {
    bench_setup_t() {
        init_profile_clock();
        reset_machine(1);
        max_array_size = 100000;
        max_cost = 1 << 30;
    }
};

// fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
void BM_CallFib(benchmark::State &state) {
    static bench_setup_t setup;
    lpc_asm_t a;
    int fib = a.function("fib", 1, 0);
    int recurse = a.label();
    a.op(F_PUSH).byte(2).byte(push_item(PUSH_LOCAL, 0)).byte(push_item(PUSH_NUMBER, 2));
    a.op(F_BRANCH_GE).forward(recurse);
    a.op(F_LOCAL).byte(0).op(F_RETURN);
    a.bind(recurse).op(F_PUSH).byte(2).byte(push_item(PUSH_LOCAL, 0)).byte(push_item(PUSH_NUMBER, 1));
    a.op(F_SUBTRACT).op(F_CALL).shrt(fib).byte(1);
    a.op(F_PUSH).byte(2).byte(push_item(PUSH_LOCAL, 0)).byte(push_item(PUSH_NUMBER, 2));
    a.op(F_SUBTRACT).op(F_CALL).shrt(fib).byte(1);
    a.op(F_ADD).op(F_RETURN);
    test_object_t ob(a.build("fib.c"), "fib");
    const int n = int(state.range(0));
    int64_t calls = 0;
    for (auto _ : state) {
        int32_t r = apply_int(ob.ob, fib, n);
        benchmark::DoNotOptimize(r);
        calls += 2 * r - 1;
    }
    state.counters["calls/s"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CallFib)->Arg(25);

// loop(n) { int i, x; for (i = 0; i < n; i++) x = (x * 3 + i) & 65535; return x; }
void BM_LoopArithmetic(benchmark::State &state) {
    static bench_setup_t setup;
    lpc_asm_t a;
    int loop = a.function("loop", 1, 2);
    int test = a.label(), body = a.label();
    a.op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).byte(1);
    a.op(F_BRANCH).forward(test);
    a.bind(body).op(F_PUSH).byte(2).byte(push_item(PUSH_LOCAL, 2)).byte(push_item(PUSH_NUMBER, 3));
    a.op(F_MULTIPLY).op(F_LOCAL).byte(1).op(F_ADD);
    a.op(F_NUMBER).int32(65535).op(F_AND).op(F_VOID_ASSIGN_LOCAL).byte(2);
    a.op(F_LOOP_INCR).byte(1);
    a.bind(test).op(F_LOOP_COND_LOCAL).byte(1).byte(0).backward(body);
    a.op(F_LOCAL).byte(2).op(F_RETURN);
    test_object_t ob(a.build("loop.c"), "loop");
    const int n = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(apply_int(ob.ob, loop, n));
    state.counters["iterations/s"] = benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopArithmetic)->Arg(1000000);

// sum(n) { int *a = allocate(n) filled with 0..n-1 by the harness; int s;
//          foreach (int v in a) s += v; return s; } over a global array.
void BM_LoopForeach(benchmark::State &state) {
    static bench_setup_t setup;
    lpc_asm_t a;
    int sum = a.function("sum", 1, 2);
    int test = a.label(), body = a.label();
    a.op(F_GLOBAL).byte(0).op(F_FOREACH).byte(0).byte(1).op(F_BRANCH).forward(test);
    a.bind(body).op(F_LOCAL).byte(1).op(F_LOCAL_LVALUE).byte(2).op(F_VOID_ADD_EQ);
    a.bind(test).op(F_NEXT_FOREACH).backward(body);
    a.op(F_LOCAL).byte(2).op(F_RETURN);
    test_object_t ob(a.build("foreach.c", 1), "foreach");
    const int n = int(state.range(0));
    array_t *arr = allocate_array(n);
    for (int i = 0; i < n; i++) arr->item[i] = make_int_svalue(i);
    ob.var(0)->type = T_ARRAY;
    ob.var(0)->u.arr = arr;
    for (auto _ : state) benchmark::DoNotOptimize(apply_int(ob.ob, sum, n));
    state.counters["elements/s"] = benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopForeach)->Arg(60000);

}  // namespace
