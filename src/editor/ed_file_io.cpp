// Reading files into the buffer and writing lines out. A write never leaves
// a file half-written: the text goes to a temporary file beside it, which is
// renamed over the old one only when everything was written.
#include "editor/ed_file_io.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/ed_output.h"

// Bytes moved per read or write call.
constexpr size_t ED_IO_CHUNK = 65536;
// Suffix of the temporary file: mkstemp fills in the X characters.
constexpr const char *TEMP_SUFFIX = ".edXXXXXX";

// Closes a descriptor when the scope ends.
struct fd_closer_t {
    int fd;
    ~fd_closer_t() {
        if (fd >= 0) close(fd);
    }
};

// Reads all of the regular file at path into *data; false when it cannot.
static bool slurp(const std::string &path, std::string *data) {
    fd_closer_t f{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (f.fd < 0) return false;
    struct stat st;
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    data->clear();
    char chunk[ED_IO_CHUNK];
    for (;;) {
        ssize_t n = read(f.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        data->append(chunk, size_t(n));
    }
}

int ed_read_file(ed_buffer_t *eb, int after, const std::string &path) {
    std::string data;
    if (!slurp(path, &data)) {
        ed_printf("\"/%s\" isn't readable.\n", path.c_str());
        return -1;
    }
    unsigned lines = 0, non_ascii = 0, nuls = 0, truncated = 0;
    ed_line_t chain{};
    ed_line_t *last = &chain;
    std::string text;
    bool cut = false;
    for (size_t i = 0; i < data.size(); i++) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c != '\n') {
            if (c == '\0') {
                nuls++;
            } else if (text.size() < size_t(ED_MAXLINE)) {
                if (c >= 0x80) non_ascii++;
                text += char(c);
            } else {
                cut = true;
            }
            if (i + 1 < data.size()) continue;
        }
        if (cut) {
            truncated++;
            ed_write("truncating line\n");
            cut = false;
        }
        ed_line_t *line = ed_new_line(std::move(text));
        text.clear();
        line->prev = last;
        last->next = line;
        last = line;
        lines++;
    }
    if (lines) ed_insert_chain(eb, after, chain.next, last, int(lines));
    ed_printf("\"/%s\" %u lines %u bytes", path.c_str(), lines, unsigned(data.size()));
    if (non_ascii && !(eb->flags & EDF_EIGHTBIT)) ed_printf(" [%u non-ascii]", non_ascii);
    if (nuls) ed_printf(" [%u nul]", nuls);
    if (truncated) ed_printf(" [%u lines truncated]", truncated);
    ed_write("\n");
    if (!data.empty() && data.back() != '\n') ed_write("[Incomplete last line]\n");
    return int(lines);
}

// Writes all of data to fd; false on any failure.
static bool write_all(int fd, const char *data, size_t len) {
    while (len) {
        ssize_t n = write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= size_t(n);
    }
    return true;
}

// Copies the contents of the file at path to fd; a missing file copies
// nothing. False when it exists but cannot be read.
static bool copy_old_contents(const std::string &path, int fd) {
    fd_closer_t f{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return errno == ENOENT;
    char chunk[ED_IO_CHUNK];
    for (;;) {
        ssize_t n = read(f.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!write_all(fd, chunk, size_t(n))) return false;
    }
}

// The file a write to path replaces: path itself, or the file its symbolic
// link leads to; "" when the link cannot be followed.
static std::string write_target(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char *real = realpath(path.c_str(), nullptr);
    if (!real) return "";
    std::string target = real;
    free(real);
    return target;
}

// Permission bits for the new file: the old file's, else those a new file
// gets. False when something other than a regular file is in the way.
static bool new_file_mode(const std::string &target, mode_t *mode) {
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        *mode = st.st_mode & 07777;
        return S_ISREG(st.st_mode);
    }
    mode_t mask = umask(0);
    umask(mask);
    *mode = 0666 & ~mask;
    return true;
}

ed_write_result_t ed_write_file(ed_buffer_t *eb, int from, int to, const std::string &path, bool append,
                                size_t *bytes) {
    *bytes = 0;
    std::string target = write_target(path);
    mode_t mode;
    if (target.empty() || !new_file_mode(target, &mode)) return ED_WRITE_OPEN_FAILED;
    std::string temp = target + TEMP_SUFFIX;
    fd_closer_t f{mkstemp(temp.data())};
    if (f.fd < 0) return ED_WRITE_OPEN_FAILED;
    bool ok = fchmod(f.fd, mode) == 0;
    if (ok && append && !copy_old_contents(target, f.fd)) {
        unlink(temp.c_str());
        return ED_WRITE_OPEN_FAILED;
    }
    std::string out;
    const ed_line_t *line = from <= to ? ed_getptr(eb, from) : nullptr;
    for (int n = from; ok && n <= to; n++, line = line->next) {
        out += line->text;
        out += '\n';
        *bytes += line->text.size() + 1;
        if (out.size() >= ED_IO_CHUNK) {
            ok = write_all(f.fd, out.data(), out.size());
            out.clear();
        }
    }
    ok = ok && write_all(f.fd, out.data(), out.size());
    int fd = f.fd;
    f.fd = -1;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return ED_WRITE_FAILED;
    }
    return ED_WRITE_OK;
}
