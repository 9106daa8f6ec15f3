// The gate through which LPC reaches the file system, and the wildcard
// matcher of directory listings.
#pragma once
#include <string>

struct object_t;
struct svalue_t;

// Asks the master whether `ob` may read (or, with `write`, write) the path
// string `path` for the operation `call_fun`. The master may refuse, allow,
// or answer another path; it sees exactly the bytes the system will see, so
// a path holding a zero byte is refused before it is asked. A write through
// a symbolic link that leads out of the mudlib directory is refused.
// Returns false when access is refused; otherwise *result is the path to
// hand to the system, relative to the mudlib directory ("." for the mudlib
// directory itself). May run LPC code.
bool check_valid_path(const svalue_t *path, object_t *ob, const char *call_fun, bool write, std::string *result);
// The same for a path the driver names itself.
bool check_valid_path(const char *path, object_t *ob, const char *call_fun, bool write, std::string *result);

// True when `name` matches the wildcard `pattern` ("?", "*", "\" escapes).
bool match_string(const char *pattern, const char *name);
