// Descriptor helpers of the file efuns: whole transfers over read(2) and
// write(2), and the scoped descriptor.
#include "efuns/fd_io.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/error.h"

// Turns single system calls into whole transfers and gives a descriptor one owner. The read
// functions share read_loop, which picks pread or read by the sign of the offset, and write_all
// chooses likewise between pwrite and write. open_regular returns a bare descriptor that its
// caller has to close.
scoped_fd_t::~scoped_fd_t() {
    if (fd >= 0) close(fd);
}

bool scoped_fd_t::close_now() {
    // fd is cleared before closing, so the destructor cannot close the same number again even if
    // close fails.
    int f = fd;
    fd = -1;
    return f < 0 || close(f) == 0;
}

// One transfer loop for reads: at >= 0 reads at that offset, else at the
// current position.
static ssize_t read_loop(int fd, void *buf, size_t n, off_t at) {
    size_t done = 0;
    auto *p = static_cast<char *>(buf);
    while (done < n) {
        ssize_t r = at >= 0 ? pread(fd, p + done, n - done, at + off_t(done)) : read(fd, p + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        done += size_t(r);
    }
    return ssize_t(done);
}

ssize_t read_at(int fd, void *buf, size_t n, off_t at) { return read_loop(fd, buf, n, at); }

ssize_t read_next(int fd, void *buf, size_t n) { return read_loop(fd, buf, n, -1); }

bool write_all(int fd, const void *buf, size_t n, off_t at) {
    size_t done = 0;
    const auto *p = static_cast<const char *>(buf);
    while (done < n) {
        ssize_t w = at >= 0 ? pwrite(fd, p + done, n - done, at + off_t(done)) : write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        // A write that moves 0 bytes counts as a failure, since retrying it could loop forever.
        if (w <= 0) return false;
        done += size_t(w);
    }
    return true;
}

void stat_open_file(int fd, struct stat *st) {
    if (fstat(fd, st) != 0) fatal("Could not stat an open file.\n");
}

int open_regular(const char *path, struct stat *st) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    stat_open_file(fd, st);
    // The type comes from the open descriptor, so it describes the file really opened even if the
    // path changes meanwhile.
    if (S_ISREG(st->st_mode)) return fd;
    close(fd);
    return -1;
}
