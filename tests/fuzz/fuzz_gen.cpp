// libFuzzer target: each input chooses an LPC program through lpc_gen.cpp
// for the fuzz harness to run. With ORVEX_FUZZ_PRINT set in the environment
// the program is also written to standard error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_driver.h"
#include "lpc_gen.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string source = generate_lpc(data, size);
    if (getenv("ORVEX_FUZZ_PRINT")) fprintf(stderr, "%s\n", source.c_str());
    fuzz_run_source(reinterpret_cast<const uint8_t *>(source.data()), source.size());
    return 0;
}
