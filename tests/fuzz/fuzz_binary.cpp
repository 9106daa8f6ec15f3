// libFuzzer target for the saved-binary reader: each input is the file
// binaries/fuzz_input.b, loaded as the driver loads a binary (the dates are
// not compared, so every input reaches the checks of its contents). A
// program the reader accepts is dumped, has every function's line looked
// up and is written and read again, which must succeed. The seeds are the
// binaries of the harness seed sources, made when the target starts and
// added as a corpus directory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bytecode/disassembler.h"
#include "bytecode/program.h"
#include "bytecode/program_image.h"
#include "compiler/binaries.h"
#include "compiler/compiler.h"
#include "core/error.h"
#include "fuzz_driver.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *BINARY_DIR = "binaries";
constexpr const char *INPUT_BINARY = "binaries/fuzz_input.b";
constexpr const char *INPUT_SOURCE = "fuzz_input.c";
constexpr const char *SEED_DIR = "binary_seeds";

int always(const char *) { return 1; }
int never(const char *) { return 0; }

[[noreturn]] void broken(const char *what) {
    fprintf(stderr, "fuzz_binary: %s\n", what);
    abort();
}

// Saves the binary of every seed source into the seed directory, as the
// object loader does when it compiles them.
void make_seeds() {
    fs::create_directory(BINARY_DIR);
    fs::create_directory(SEED_DIR);
    compiler_hooks.valid_save_binary = always;
    int n = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(ORVEX_FUZZ_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::error_code ec;
        fs::remove(INPUT_BINARY, ec);
        fuzz_run_source(reinterpret_cast<const uint8_t *>(source.data()), source.size());
        if (fs::exists(INPUT_BINARY)) fs::copy_file(INPUT_BINARY, fs::path(SEED_DIR) / (std::to_string(n++) + ".b"));
    }
    compiler_hooks.valid_save_binary = never;
    compiler_hooks.direct_run_binary = always;
}

// The arguments with the seed directory added as a corpus directory.
void add_seed_directory(int *argc, char ***argv) {
    static std::vector<std::string> texts;
    static std::vector<char *> args;
    for (int i = 0; i < *argc; i++) texts.push_back((*argv)[i]);
    texts.push_back(fs::absolute(SEED_DIR).string());
    for (std::string &t : texts) args.push_back(t.data());
    args.push_back(nullptr);
    *argc = int(texts.size());
    *argv = args.data();
}

// What a program the reader accepted has to stand.
void exercise(program_t *prog) {
    FILE *null = fopen("/dev/null", "w");
    dump_prog(prog, null, DUMP_DISASSEMBLY | DUMP_LINE_NUMBERS);
    fclose(null);
    for (int i = 0; i < prog->num_defined_functions; i++) {
        const char *file;
        int line;
        find_line(prog, prog->code + prog->defined_functions[i].address, &file, &line);
    }
    std::vector<unsigned char> image;
    if (!write_program_image(prog, image)) broken("an accepted program cannot be written");
    program_image_t parsed;
    size_t used = 0;
    if (!parse_program_image(image.data(), image.size(), parsed, &used) || used != image.size())
        broken("an accepted program does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_start(argc, argv);
    make_seeds();
    add_seed_directory(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    {
        std::ofstream out(INPUT_BINARY, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    program_t *prog = nullptr;
    eval_cost = max_cost;
    (void)run_protected([&] { prog = int_load_binary(INPUT_SOURCE); });
    if (inherit_file) {
        free(inherit_file);
        inherit_file = nullptr;
    }
    if (prog) {
        exercise(prog);
        free_prog(prog, true);
    }
    return 0;
}
