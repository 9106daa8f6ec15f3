// The gate through which the driver reaches the file system on behalf of an
// object: the master's valid_read/valid_write answer, then the path's shape.
// It sits with the objects because it is a master permission check; the
// file efuns, saved objects and the line editor all pass through it.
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
