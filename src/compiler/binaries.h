// Saved binary programs: a compiled program written to a file in the save
// binaries directory and read back instead of compiling its source again,
// while it is not older than its source, its includes and its inherited
// programs and the driver and configuration are those that wrote it.
#pragma once
#include <cstdint>
#include <vector>

struct program_t;

// The identifiers every binary carries: the driver executable's and the
// configuration file's modification times (the latter mixed with the -D
// and -m arguments).
extern uint32_t driver_id;
extern uint32_t config_id;

// Computes the identifiers from the command line. Relative paths in it are
// taken from start_dir, the directory the driver was started in.
void init_binaries(int argc, char **argv, const char *start_dir);

// Saves prog, compiled with the include files named in includes, when the
// master agrees and the save directory exists. A failed save leaves no file
// and is reported in the debug log; the compilation is not affected.
void save_binary(program_t *prog, const std::vector<char *> &includes);

// The program of the binary for source file `name` (relative, ending in
// ".c"), or null when there is none that can be used. When an inherited
// program is not loaded, inherit_file is set to its name and null returned.
program_t *int_load_binary(const char *name);

// 1 when the binary for source file `name` passes every check of loading
// (the dates always compared, nothing loaded or kept), else 0.
int check_binary(const char *name);
