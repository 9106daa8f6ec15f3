// The swap file: a scratch file private to one running driver that holds
// the programs of idle objects nothing else shares and the line-number
// blocks of programs. Data is written once and read back on demand; a
// record stays until its data is discarded for good, so swapping the same
// program out again writes nothing.
#pragma once
#include <cstdint>
#include <vector>

struct object_t;
struct outbuffer_t;
struct program_t;

// A free stretch of the file: offsets and sizes count whole records (the
// 4-byte length word included).
struct swap_hole_t {
    int32_t offset;
    int32_t size;
};

// Holes sorted by offset, never adjacent; the end of the used part.
extern std::vector<swap_hole_t> swap_free;
extern int32_t last_data;
// Programs out, bytes out (programs and line numbers), line-number bytes out.
extern long num_swapped;
extern long total_bytes_swapped;
extern long line_num_bytes_swapped;

// Space for a record of `size` bytes: the front of the first hole that is
// large enough (the hole shrinks or goes), else last_data.
int32_t alloc_swap(int32_t size);
// Gives the record at offset back, merging it with neighbouring holes; a
// hole that reaches last_data is dropped and the file shrinks to its start.
void free_swap(int32_t offset, int32_t size);

// Swaps the program of ob out; returns 1 on success, 0 when refused (the
// simul_efun object, a destructed or interactive object, one with a heart
// beat, a clone, a program with other holders or live functionals, no swap
// file). The program's line numbers go out first in any case.
int swap(object_t *ob);
// Reads the program of a swapped-out object back; a failed read ends the
// process, as the program cannot be had otherwise.
void load_ob_from_swap(object_t *ob);
// Writes a program's line-number block out and frees it, when it is in
// memory and a swap file can be used.
void swap_line_numbers(program_t *prog);
// Reads a swapped-out line-number block back; false when there is none.
bool load_line_numbers(program_t *prog);
// Frees the swap record of a program's line numbers.
void remove_line_swap(program_t *prog);
// Drops the swap record of ob (reading its program back first if it is
// out) and sets swap_num to -1: when ob is freed, or its program replaced.
void remove_swap_file(object_t *ob);

// Appends the swap statistics report to out.
void print_swap_stats(outbuffer_t *out);
// Removes and closes the swap file (at shutdown); nothing when this driver
// has none.
void unlink_swap_file();

// Installs the swap file's entries in the value and program hook tables.
void install_swap_hooks();
