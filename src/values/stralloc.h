// Shared and malloced strings.
#pragma once

// The configured maximum string length; 120 until the configuration is read.
extern int max_string_length;

// Plain heap copy of a NUL-terminated text, without a string header.
char *int_alloc_cstring(const char *s);
