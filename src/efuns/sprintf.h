// The formatting engine of sprintf and printf.
#pragma once
#include <cstddef>
#include <string>

#include "values/svalue.h"

// Longest text one formatting run may produce.
constexpr size_t SPRINTF_MAX_RESULT = 65535;

// Formats the len bytes of `format` with the num_args values at args and
// returns the text, which stays valid until the next run. Raises the
// "(s)printf(): ..." errors; may run the master's object_name apply.
const std::string &format_text(const char *format, size_t len, const svalue_t *args, int num_args);
