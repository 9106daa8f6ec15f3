// Compile benchmark: a generated tree of LPC files (a base file inherited
// by 64 rooms of about 800 lines each, more than 50,000 lines in all) is
// compiled file by file; the counter reports source lines per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bytecode/instrs.h"
#include "bytecode/program.h"
#include "compiler/compiler.h"
#include "compiler/ident.h"
#include "core/rc.h"
#include "values/stralloc.h"

namespace {

constexpr int NUM_ROOMS = 64;
constexpr int FUNCTIONS_PER_ROOM = 40;

// Holds bare pointers; BM_CompileTree owns the programs and clears the map before it frees them.
// Keys have no leading slash and no ".c", as in "std/base".
std::map<std::string, program_t *> loaded_programs;

program_t *find_loaded(const char *name) {
    auto it = loaded_programs.find(name);
    return it == loaded_programs.end() ? nullptr : it->second;
}

// Drops the compiler's messages, so a failed compile shows up only as the null program that
// compile() returns.
bool quiet_log(const char *, const char *) { return true; }

// One function of about 20 lines using the common constructs.
std::string room_function(int room, int n) {
    // The room number and n + 1 go in as constants, so function bodies differ. With its trailing
    // blank line, each function is exactly 20 lines.
    std::string f = "int fn_" + std::to_string(n) + "(int a, string s, mixed *list) {\n";
    f += "    int i, total;\n    mapping m = ([ \"k\": a, \"room\": " + std::to_string(room) + " ]);\n";
    f += "    for (i = 0; i < a; i++) {\n        total += i * " + std::to_string(n + 1) + ";\n";
    f += "        if (total > 1000 && s != \"stop\") break;\n    }\n";
    f += "    foreach (mixed x in list) {\n        if (intp(x)) total += x;\n        else total -= 1;\n    }\n";
    f += "    switch (a) {\n    case 0: total++; break;\n    case 1..9: total += 2; break;\n";
    f += "    default: total = total << 1;\n    }\n";
    f += "    s = sprintf(\"%d:%s\", total, s + \"-\" + a);\n";
    f += "    return total + sizeof(s) + m[\"k\"] + base_value(a);\n}\n\n";
    return f;
}

struct source_tree_t {
    std::string dir;
    std::vector<std::string> rooms;  // relative names
    long total_lines = 0;

    source_tree_t() {
        // mkdtemp overwrites the X's in place, so this must be a writable array, not a pointer to
        // a literal.
        char tmpl[] = "/tmp/orvex_compile_bench_XXXXXX";
        dir = mkdtemp(tmpl);
        write("std/base.c",
              "int counter;\nint base_value(int a) { return a + counter; }\n"
              "void create() { counter = 1; }\n");
        for (int r = 0; r < NUM_ROOMS; r++) {
            std::string src = "inherit \"/std/base\";\n\nstring short_desc = \"Room " + std::to_string(r) + "\";\n\n";
            for (int n = 0; n < FUNCTIONS_PER_ROOM; n++) src += room_function(r, n);
            std::string name = "rooms/room" + std::to_string(r) + ".c";
            write(name, src);
            rooms.push_back(name);
        }
    }
    ~source_tree_t() {
        std::string cmd = "rm -rf " + dir;
        if (system(cmd.c_str()) != 0) perror("rm");
    }
    void write(const std::string &name, const std::string &text) {
        std::string path = dir + "/" + name;
        // Creates std/ or rooms/ on demand. This starts a shell per file, which stays out of the
        // timing because the tree is built before the measured loop.
        std::string mk = "mkdir -p \"$(dirname " + path + ")\"";
        if (system(mk.c_str()) != 0) perror("mkdir");
        FILE *f = fopen(path.c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
        // A room has 4 + 40 * 20 = 804 line feeds; 64 rooms and the 3 lines of the base file give
        // 51459.
        for (char c : text) total_lines += c == '\n';
    }
    // The compiler sees only the relative name, not the scratch directory. The caller must free
    // the program it gets, and must check for null first.
    program_t *compile(const std::string &name) {
        int fd = open((dir + "/" + name).c_str(), O_RDONLY);
        program_t *p = compile_file(fd, name.c_str());
        close(fd);
        return p;
    }
};

void init_tables() {
    // The benchmark library may call BM_CompileTree several times while it settles on an iteration
    // count, but the tables are set up once per process.
    static bool done = false;
    if (done) return;
    done = true;
    max_string_length = 200000;
    config_int[HASH_TABLE_SIZE] = 7001;
    init_strings();
    init_num_args();
    init_identifiers();
    compiler_hooks.log_error = quiet_log;
    compiler_hooks.find_program = find_loaded;
}

void BM_CompileTree(benchmark::State &state) {
    init_tables();
    source_tree_t tree;
    program_t *base = tree.compile("std/base.c");
    if (!base) {
        state.SkipWithError("the base file does not compile");
        return;
    }
    // Must be registered before any room is compiled: find_loaded answers the rooms' inherit from
    // this map.
    loaded_programs["std/base"] = base;
    long lines = 0;
    for (auto _ : state) {
        for (const std::string &room : tree.rooms) {
            program_t *p = tree.compile(room);
            if (!p) {
                state.SkipWithError("a room does not compile");
                break;
            }
            // Rooms are never registered, so each can go at once and memory stays level across
            // iterations. The freeing is part of the measured time.
            free_prog(p, true);
        }
        lines += tree.total_lines;
    }
    state.counters["lines"] = static_cast<double>(tree.total_lines);
    // kIsRate divides by the elapsed time, so this needs the sum over all iterations: two passes
    // count 102918 lines.
    state.counters["lines_per_second"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    // Emptied before the base program is freed, so that find_loaded cannot return a dangling
    // pointer in a later run.
    loaded_programs.clear();
    free_prog(base, true);
}

BENCHMARK(BM_CompileTree)->Unit(benchmark::kMillisecond);

}  // namespace
