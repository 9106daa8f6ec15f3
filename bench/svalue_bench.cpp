// Micro-benchmarks of value copy and release: assign_svalue into a slot that
// holds the previous copy, for an int, a shared string, a malloced string
// and an array, as every local and global assignment of the evaluator does.
#include <benchmark/benchmark.h>

#include "core/rc.h"
#include "values/array.h"
#include "values/stralloc.h"
#include "values/svalue.h"

namespace {

constexpr int TABLE_SIZE = 7001;
constexpr int ARRAY_SIZE = 8;

void init_values() {
    static bool done = false;
    if (done) return;
    done = true;
    max_string_length = 200000;
    max_array_size = 100000;
    config_int[HASH_TABLE_SIZE] = TABLE_SIZE;
    init_strings();
}

// Copies `source` into a slot over and over; each copy releases the last.
// Takes over one reference of source's payload and releases it at the end.
void copy_release_loop(benchmark::State &state, svalue_t source) {
    svalue_t slot = const0;
    for (auto _ : state) {
        assign_svalue(&slot, &source);
        benchmark::DoNotOptimize(slot);
    }
    free_svalue(&slot, "copy_release_loop");
    free_svalue(&source, "copy_release_loop");
}

void BM_copy_release_int(benchmark::State &state) { copy_release_loop(state, make_int_svalue(42)); }
BENCHMARK(BM_copy_release_int);

void BM_copy_release_shared_string(benchmark::State &state) {
    init_values();
    svalue_t v{T_STRING, STRING_SHARED, {0}};
    v.u.string = make_shared_string("a shared text");
    copy_release_loop(state, v);
}
BENCHMARK(BM_copy_release_shared_string);

void BM_copy_release_malloced_string(benchmark::State &state) {
    init_values();
    svalue_t v{T_STRING, STRING_MALLOCED, {0}};
    v.u.string = int_string_copy("a malloced text");
    copy_release_loop(state, v);
}
BENCHMARK(BM_copy_release_malloced_string);

void BM_copy_release_array(benchmark::State &state) {
    init_values();
    svalue_t v{T_ARRAY, 0, {0}};
    v.u.arr = allocate_array(ARRAY_SIZE);
    copy_release_loop(state, v);
}
BENCHMARK(BM_copy_release_array);

}  // namespace
