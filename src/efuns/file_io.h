// File contents efuns: reading and writing text, byte ranges and buffers,
// counting lines and showing the end of a file.
#pragma once
#include <string>
#include <vector>

// The file forms of read_buffer and write_buffer: the efun's st_num_arg
// arguments (the first one a path) are on the stack and are replaced by the
// result, as read_bytes and write_bytes do with theirs.
void read_buffer_file();
void write_buffer_file();

// The messages tail sends for the file open at `fd`: the lines of its last
// TAIL_BYTES bytes without the first, partial one (unless that range starts
// at the beginning), each cut into pieces of at most TAIL_PIECE characters.
// Raises nothing; a failed seek is fatal for the driver.
constexpr long TAIL_BYTES = 1080;
constexpr size_t TAIL_PIECE = 999;
std::vector<std::string> tail_messages(int fd);
