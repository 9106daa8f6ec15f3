// Benchmarks of work a hostile mudlib can ask for: many call-outs of one due
// time (each insert takes constant time), and compiling sources with many
// functions, alike names, or more lines than a program can hold (the
// compile stops where the limit is passed).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "bytecode/instrs.h"
#include "bytecode/program.h"
#include "compiler/compiler.h"
#include "compiler/ident.h"
#include "core/process.h"
#include "core/rc.h"
#include "driver/wiring.h"
#include "objects/object.h"
#include "scheduler/call_out.h"
#include "values/object.h"
#include "values/stralloc.h"

namespace {

constexpr long START_TIME = 1000000007;
constexpr int LONG_DELAY = 1000;

void init_driver_tables() {
    static bool done = false;
    if (done) return;
    done = true;
    install_hooks();
    max_string_length = 200000;
    config_int[HASH_TABLE_SIZE] = 7001;
    init_strings();
    init_num_args();
    init_identifiers();
    compiler_hooks.log_error = [](const char *, const char *) { return true; };
    compiler_hooks.find_program = [](const char *) -> program_t * { return nullptr; };
}

// state.range(0) call_out("f", 1000) of one object in one second, then
// their removal.
void BM_CallOutsOfOneDueTime(benchmark::State &state) {
    init_driver_tables();
    current_time = START_TIME;
    call_out_time = 0;
    program_t prog{};
    prog.heart_beat_index = -1;
    object_t *ob = get_empty_object(0);
    ob->obname = strdup("bench");
    ob->prog = &prog;
    svalue_t fun{T_STRING, STRING_CONSTANT, {0}};
    fun.u.const_string = "f";
    const int n = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < n; i++) new_call_out(ob, &fun, LONG_DELAY, 0, nullptr);
        remove_all_call_out(ob);
    }
    state.SetItemsProcessed(state.iterations() * n);
    ob->prog = nullptr;
    ob->flags |= O_DESTRUCTED;
    free_object(ob, "bench");
}
BENCHMARK(BM_CallOutsOfOneDueTime)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A source file in a scratch directory, compiled once per iteration.
struct scratch_source_t {
    std::string dir;
    explicit scratch_source_t(const std::string &text) {
        char tmpl[] = "/tmp/orvex_hostile_bench_XXXXXX";
        dir = mkdtemp(tmpl);
        FILE *f = fopen((dir + "/big.c").c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
    }
    ~scratch_source_t() {
        unlink((dir + "/big.c").c_str());
        rmdir(dir.c_str());
    }
    // Compiles the file; true when a program came out.
    bool compile() {
        int fd = open((dir + "/big.c").c_str(), O_RDONLY);
        program_t *p = compile_file(fd, "big.c");
        close(fd);
        if (p) free_prog(p, true);
        return p != nullptr;
    }
};

// Compiles `text` in every iteration; `lines` counts its lines.
void compile_source(benchmark::State &state, const std::string &text, long lines) {
    init_driver_tables();
    scratch_source_t source(text);
    bool made = false;
    for (auto _ : state) made = source.compile();
    state.counters["compiled"] = made;
    state.counters["lines_per_second"] =
        benchmark::Counter(double(lines * long(state.iterations())), benchmark::Counter::kIsRate);
}

// state.range(0) one-line functions named `prefix` and a number, each with
// a local of the same kind of name. Beyond about 20000 of them the program
// cannot be made: its line table gets too big (found at the end), and past
// 32767 lines the compile stops right there.
void compile_functions(benchmark::State &state, const std::string &prefix) {
    std::string text;
    const long n = state.range(0);
    for (long i = 0; i < n; i++)
        text += "void " + prefix + std::to_string(i) + "(int " + prefix + "_" + std::to_string(i) + ") {}\n";
    compile_source(state, text, n);
}

void BM_CompileManyFunctions(benchmark::State &state) { compile_functions(state, "f"); }
BENCHMARK(BM_CompileManyFunctions)->Arg(6000)->Arg(12000)->Arg(24000)->Arg(400000)->Unit(benchmark::kMillisecond);

// Names alike in their first 20 characters: the identifier table hashes
// whole names, but the shared string table hashes only those 20, so these
// times still grow with the square of the count.
void BM_CompileManyAlikeNames(benchmark::State &state) { compile_functions(state, std::string(24, 'a')); }
BENCHMARK(BM_CompileManyAlikeNames)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
