// Descriptor helpers of the file efuns: a descriptor closed when it goes out
// of scope, transfers that finish partial and interrupted reads and writes,
// and the fstat whose failure is fatal.
#pragma once
#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

// Owns an open descriptor (or -1) and closes it on scope exit, so that an
// error raised while a file is open cannot leak it.
struct scoped_fd_t {
    int fd;
    explicit scoped_fd_t(int f) : fd(f) {}
    scoped_fd_t(const scoped_fd_t &) = delete;
    scoped_fd_t &operator=(const scoped_fd_t &) = delete;
    ~scoped_fd_t();
    // Closes the descriptor now; false when closing reports an error (for a
    // written file: the data may not have reached the disk).
    bool close_now();
};

// Reads up to n bytes at offset `at`; returns the count read (fewer only at
// the end of the file), or -1 on an error.
ssize_t read_at(int fd, void *buf, size_t n, off_t at);
// Reads up to n bytes at the current position, as read_at.
ssize_t read_next(int fd, void *buf, size_t n);
// Writes all n bytes at offset `at` (at the current position when `at` is
// negative); false on an error.
bool write_all(int fd, const void *buf, size_t n, off_t at);
// Opens `path` for reading (never blocking on a FIFO); -1 unless it names a
// regular file. *st receives the file's status.
int open_regular(const char *path, struct stat *st);
// fstat of a descriptor the caller opened; a failure is fatal for the
// driver ("Could not stat an open file.\n").
void stat_open_file(int fd, struct stat *st);
