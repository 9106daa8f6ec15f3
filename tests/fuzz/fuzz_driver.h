// The fuzz harness shared by the fuzz targets (see fuzz_driver.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

// Starts the driver in a scratch mudlib; the fuzzer's arguments are made
// absolute first, as the process then runs in that directory.
void fuzz_start(int *argc, char ***argv);

// Runs one LPC source (the bytes of the file) and cleans up after it.
void fuzz_run_source(const uint8_t *data, size_t size);

// Runs `body` with a fresh budget under a top-level error context; false
// when it raised an error (already reported).
bool fuzz_guarded(const std::function<void()> &body);
