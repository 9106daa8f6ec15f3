// Saved object files (".o"): the header line, one "name value" line per
// saved variable in save order, replacing an old file through a temporary
// file and a rename, and reading such a file back into an object.
#pragma once
#include <cstddef>

struct object_t;
struct program_t;

// Extension of saved object files.
constexpr const char *SAVE_EXTENSION = ".o";
// Suffix of the temporary file a save writes before the rename.
constexpr const char *SAVE_TEMP_SUFFIX = ".tmp";
// Longest variable name a save file line may carry.
constexpr size_t MAX_SAVED_NAME_LENGTH = 99;

// Writes the saved variables of ob (zeros too with save_zeros) to `path`
// (a path for the system, already checked). The nesting of every value is
// checked before any file is opened. Returns 1 when the new file is in
// place; 0 when writing, closing or renaming failed, which leaves the old
// file as it was and is reported in the debug log. Raises "Could not open
// /%s for a save.\n" when the temporary file cannot be made.
int save_object_file(object_t *ob, const char *path, int save_zeros);

// Reads `path` into ob's variables. Returns 0 when the file cannot be
// opened or is empty, else 1 after the restore. Unless `keep` is set, every
// saved variable is first cleared to the undefined zero. Raises the file
// and value format errors; variables restored before the bad line keep
// their new values.
int restore_object_file(object_t *ob, const char *path, int keep);

// The line processing of restore_object_file over the len bytes at text
// (ended early by a zero byte), without clearing anything: each variable a
// line names gets its new value only when the line reads without fault.
void restore_object_from_text(object_t *ob, const char *text, size_t len);

// Object variable index of the variable `name` as a restore finds it
// (inherited programs first, depth first), or -1. *type gets its type with
// the modifiers of the inherits it was found through.
int find_global_variable(const program_t *prog, const char *name, int *type);

// Releases every variable of ob that a save would write (not static, not in
// a static inherit) and sets it to the undefined zero.
void clear_non_statics(object_t *ob);
