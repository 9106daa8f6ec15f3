// The editor's file transfers, without any permission checks (callers pass
// paths the checks gave them, relative to the mudlib directory).
#pragma once
#include <cstddef>
#include <string>

#include "editor/ed_buffer.h"

// Reads the regular file at path into lines after line `after`: a NUL
// byte is dropped, a line above ED_MAXLINE characters is cut ("truncating
// line" is shown for each). Then shows the report: the name, the lines and
// bytes read and the counts of what was dropped; or the name and " isn't
// readable.". Returns the number of lines read, or -1 when the file cannot
// be read (the buffer is then unchanged).
int ed_read_file(ed_buffer_t *eb, int after, const std::string &path);

enum ed_write_result_t { ED_WRITE_OK, ED_WRITE_OPEN_FAILED, ED_WRITE_FAILED };
// Writes lines from..to (none when from > to) to path: into a temporary file
// in the same directory, after a copy of the file's old contents when
// appending, which then replaces the file (through a symbolic link: the
// file it leads to) with the old file's permission bits. A path naming
// something else than a regular file cannot be opened for writing. On
// failure the file is as it was. *bytes is the number of bytes of the lines.
ed_write_result_t ed_write_file(ed_buffer_t *eb, int from, int to, const std::string &path, bool append,
                                size_t *bytes);
