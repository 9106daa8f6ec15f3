// A generator of LPC programs for fuzzing the evaluator: every input byte
// picks one of the grammar's choices, so almost every input becomes a
// program that compiles and does something.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The program that the bytes choose; running out of bytes picks the
// simplest choice everywhere, so the text is always complete.
std::string generate_lpc(const uint8_t *data, size_t size);
