// Micro-benchmarks of the value hot paths: shared-string lookup (hit,
// miss, and make_shared_string of an existing text) and mapping insert and
// lookup with integer and string keys.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/rc.h"
#include "values/mapping.h"
#include "values/stralloc.h"
#include "values/svalue.h"

namespace {

// Must stay a power of two: the loops wrap their index with & (WORDS - 1), so 4095 is followed by
// 0.
constexpr int WORDS = 4096;
constexpr int TABLE_SIZE = 7001;

// A table sized as a typical configuration would, holding WORDS names.
struct string_table_fixture_t {
    // texts holds private copies of the names and shared the pointers from make_shared_string. The
    // fixture never gives up those references, so the names stay in the table for all the
    // benchmarks.
    std::vector<std::string> texts;
    std::vector<char *> shared;
    string_table_fixture_t() {
        // The limits and the table size are set before init_strings and the first string.
        max_string_length = 200000;
        max_mapping_size = 1 << 20;
        config_int[HASH_TABLE_SIZE] = TABLE_SIZE;
        init_strings();
        for (int i = 0; i < WORDS; i++) {
            texts.push_back("name_" + std::to_string(i * 7919));
            shared.push_back(make_shared_string(texts.back().c_str()));
        }
    }
};

string_table_fixture_t &table() {
    // Built on the first call and then reused, so init_strings runs once however many benchmarks
    // ask for the table.
    static string_table_fixture_t t;
    return t;
}

void BM_findstring_hit(benchmark::State &state) {
    auto &t = table();
    size_t i = 0;
    for (auto _ : state) {
        // The argument is the private copy, not the shared pointer, so the string has to be found
        // by its text. DoNotOptimize keeps the compiler from dropping the unused result.
        benchmark::DoNotOptimize(findstring(t.texts[i].c_str()));
        i = (i + 1) & (WORDS - 1);
    }
}
BENCHMARK(BM_findstring_hit);

void BM_findstring_miss(benchmark::State &state) {
    // Called only to have the string table set up and filled; the result is not needed.
    table();
    std::vector<std::string> misses;
    // The prefix differs from that of the fixture's names, so none of these texts can match one of
    // them.
    for (int i = 0; i < WORDS; i++) misses.push_back("absent_" + std::to_string(i));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(findstring(misses[i].c_str()));
        i = (i + 1) & (WORDS - 1);
    }
}
BENCHMARK(BM_findstring_miss);

void BM_make_shared_string_existing(benchmark::State &state) {
    auto &t = table();
    size_t i = 0;
    for (auto _ : state) {
        char *s = make_shared_string(t.texts[i].c_str());
        // Gives back the reference just obtained. The fixture still holds its own, so the string
        // survives and each round finds an existing one.
        free_string(s);
        i = (i + 1) & (WORDS - 1);
    }
}
BENCHMARK(BM_make_shared_string_existing);

void BM_mapping_insert_int(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    // This benchmark does not use table(), so it sets the limit itself and can run alone.
    max_mapping_size = 1 << 20;
    for (auto _ : state) {
        // Each round starts from an empty mapping, so its growth and its release are part of the
        // measured time.
        mapping_t *m = allocate_mapping(0);
        for (int k = 0; k < n; k++) {
            svalue_t key = make_int_svalue(k * 3);
            *find_for_insert(m, &key, 1) = make_int_svalue(k);
        }
        free_mapping(m);
    }
    // Reports the rate per insert, which makes the runs with 64 and 4096 keys comparable.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_mapping_insert_int)->Arg(64)->Arg(4096);

void BM_mapping_lookup_int(benchmark::State &state) {
    // A power of two, as the mask in the timed loop needs.
    const int n = 4096;
    max_mapping_size = 1 << 20;
    mapping_t *m = allocate_mapping(0);
    // Filled outside the timed loop with the keys 0, 3, 6 and so on; the loop asks for the same
    // keys, so each lookup finds its entry.
    for (int k = 0; k < n; k++) {
        svalue_t key = make_int_svalue(k * 3);
        *find_for_insert(m, &key, 1) = make_int_svalue(k);
    }
    int k = 0;
    for (auto _ : state) {
        svalue_t key = make_int_svalue(k * 3);
        benchmark::DoNotOptimize(find_in_mapping(m, &key));
        k = (k + 1) & (n - 1);
    }
    free_mapping(m);
}
BENCHMARK(BM_mapping_lookup_int);

void BM_mapping_insert_shared_string(benchmark::State &state) {
    auto &t = table();
    for (auto _ : state) {
        mapping_t *m = allocate_mapping(0);
        for (char *s : t.shared) {
            svalue_t key{T_STRING, STRING_SHARED, {0}};
            // The key borrows the fixture's pointer; no reference is added here.
            key.u.string = s;
            *find_for_insert(m, &key, 1) = make_int_svalue(1);
        }
        free_mapping(m);
    }
    state.SetItemsProcessed(state.iterations() * WORDS);
}
BENCHMARK(BM_mapping_insert_shared_string);

void BM_mapping_lookup_string(benchmark::State &state) {
    auto &t = table();
    mapping_t *m = allocate_mapping(0);
    for (char *s : t.shared) {
        svalue_t key{T_STRING, STRING_SHARED, {0}};
        key.u.string = s;
        *find_for_insert(m, &key, 1) = make_int_svalue(1);
    }
    size_t i = 0;
    for (auto _ : state) {
        svalue_t key{T_STRING, STRING_SHARED, {0}};
        // The very pointer that was used for the insert, so key and entry share one string.
        key.u.string = t.shared[i];
        benchmark::DoNotOptimize(find_in_mapping(m, &key));
        i = (i + 1) & (WORDS - 1);
    }
    free_mapping(m);
}
BENCHMARK(BM_mapping_lookup_string);

void BM_find_string_in_mapping(benchmark::State &state) {
    auto &t = table();
    mapping_t *m = allocate_mapping(0);
    for (char *s : t.shared) {
        svalue_t key{T_STRING, STRING_SHARED, {0}};
        key.u.string = s;
        *find_for_insert(m, &key, 1) = make_int_svalue(1);
    }
    size_t i = 0;
    for (auto _ : state) {
        // Passes plain text from the private copies rather than a shared string value, so unlike
        // the benchmark above the search starts from the characters.
        benchmark::DoNotOptimize(find_string_in_mapping(m, t.texts[i].c_str()));
        i = (i + 1) & (WORDS - 1);
    }
    free_mapping(m);
}
BENCHMARK(BM_find_string_in_mapping);

}  // namespace
