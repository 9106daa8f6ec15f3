// Shared set-up for compiler tests: a freshly reset driver state and the
// start-up tables, compiling LPC source text from a scratch file, collecting
// the messages handed to the master's log_error, and a small table of
// loaded programs for inherits.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bytecode/disassembler.h"
#include "bytecode/instrs.h"
#include "bytecode/program.h"
#include "compiler/compiler.h"
#include "compiler/ident.h"
#include "driver/driver_state.h"
#include "values/stralloc.h"

namespace compile_fixture {

inline std::vector<std::string> &messages() {
    static std::vector<std::string> m;
    return m;
}

inline std::map<std::string, program_t *> &loaded() {
    static std::map<std::string, program_t *> l;
    return l;
}

inline bool record_log_error(const char *, const char *text) {
    messages().push_back(text);
    return true;
}

inline program_t *find_loaded(const char *name) {
    auto it = loaded().find(name);
    return it == loaded().end() ? nullptr : it->second;
}

inline void init_once() {
    static bool done = false;
    if (done) return;
    done = true;
    init_num_args();
    init_identifiers();
}

// Does `text` contain `piece`?
inline bool has(const std::string &text, const std::string &piece) { return text.find(piece) != std::string::npos; }

// A compile message without its "file line N: " head.
inline std::string text_of(const std::string &message) {
    size_t pos = message.find(": ");
    return pos == std::string::npos ? message : message.substr(pos + 2);
}

}  // namespace compile_fixture

using compile_fixture::has;
using compile_fixture::text_of;

// Compiling from scratch files; used by the compile and the run fixtures.
struct compile_helper_t {
    char dir[64] = "/tmp/orvex_compile_XXXXXX";

    void set_up_compiler() {
        compile_fixture::init_once();
        ASSERT_NE(mkdtemp(dir), nullptr);
        compile_fixture::messages().clear();
        compiler_hooks.log_error = compile_fixture::record_log_error;
        compiler_hooks.find_program = compile_fixture::find_loaded;
    }

    void tear_down_compiler() {
        for (auto &entry : compile_fixture::loaded()) free_prog(entry.second, true);
        compile_fixture::loaded().clear();
        std::string cmd = std::string("rm -rf ") + dir;
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    // Compiles `source` as file `name` (relative, with ".c"); null on failure.
    program_t *compile(const std::string &source, const std::string &name = "test.c") {
        std::string path = std::string(dir) + "/" + name;
        FILE *f = fopen(path.c_str(), "w");
        EXPECT_NE(f, nullptr);
        fputs(source.c_str(), f);
        fclose(f);
        int fd = open(path.c_str(), O_RDONLY);
        program_t *prog = compile_file(fd, name.c_str());
        close(fd);
        return prog;
    }

    // Compiles and keeps the program as a loaded object for inherits.
    program_t *load(const std::string &source, const std::string &name) {
        program_t *prog = compile(source, name);
        if (prog) compile_fixture::loaded()[name.substr(0, name.size() - 2)] = prog;
        return prog;
    }

    const std::vector<std::string> &messages() { return compile_fixture::messages(); }

    // The instruction listing of a program (the disassembly part of dump_prog).
    std::string listing(program_t *prog) {
        FILE *f = tmpfile();
        dump_prog(prog, f, 1);
        fflush(f);
        rewind(f);
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
        size_t pos = text.find(";;;  *** Disassembly ***");
        return pos == std::string::npos ? text : text.substr(pos);
    }

    // Listing of a source that must compile; the program is released.
    std::string listing_of(const std::string &source) {
        program_t *prog = compile(source);
        EXPECT_NE(prog, nullptr) << joined_messages();
        if (!prog) return "";
        std::string text = listing(prog);
        free_prog(prog, true);
        return text;
    }

    // Compiles a source that must fail; returns the messages.
    std::vector<std::string> errors_of(const std::string &source) {
        compile_fixture::messages().clear();
        program_t *prog = compile(source);
        EXPECT_EQ(prog, nullptr) << "compiled although errors were expected";
        if (prog) free_prog(prog, true);
        return messages();
    }

    std::string joined_messages() {
        std::string all;
        for (const std::string &m : messages()) all += m;
        return all;
    }
};

struct CompileTest : ::testing::Test, compile_helper_t {
    void SetUp() override {
        reset_driver_state();
        set_up_compiler();
    }
    void TearDown() override {
        tear_down_compiler();
        reset_driver_state();
    }
};
