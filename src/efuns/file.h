// What the file efuns share: the path gate (check_valid_path, which lives
// with the objects so that lower layers use it too) and the wildcard matcher
// of directory listings.
#pragma once
#include <string>

#include "objects/valid_path.h"

// True when `name` matches the wildcard `pattern` ("?", "*", "\" escapes).
bool match_string(const char *pattern, const char *name);
