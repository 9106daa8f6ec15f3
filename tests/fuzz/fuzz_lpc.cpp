// libFuzzer target: each input is the text of an LPC file, run through the
// fuzz harness as it is.
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_run_source(data, size);
    return 0;
}
