// File contents efuns: read_file and write_file (lines of text), read_bytes
// and write_bytes with the file forms of read_buffer and write_buffer (byte
// ranges), file_lines and file_length (newline counts) and tail. Every path
// passes check_valid_path; a descriptor never outlives the efun call.
#include "efuns/file_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "bytecode/instrs.h"
#include "core/error.h"
#include "core/rc.h"
#include "efuns/efuns.h"
#include "efuns/fd_io.h"
#include "efuns/file.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "objects/message.h"
#include "values/buffer.h"
#include "values/object.h"
#include "values/stralloc.h"

// write_file flag bit: replace the file instead of appending.
constexpr int WRITE_FILE_REPLACE = 1;
// Bytes file_length reads at a time.
constexpr size_t FILE_LENGTH_PIECE = 2048;

// Replaces the num_arg arguments by a new malloced string of `text`, or by 0.
static void return_text(int num_arg, const std::string *text) {
    pop_n_elems(num_arg);
    if (text) push_malloced_string(int_string_copy_n(text->data(), text->size()));
    else push_number(0);
}

// ---- read_file and write_file ----

// The lines of read_file(path, start, count) of a checked path into *out;
// false for the result 0. `start` 0 and `count` 0 mean "not given". The
// result is at most the maximum read file size and the maximum string
// length; a longer one, or a file longer than that when no range is asked
// for, gives false without reading it. A zero byte in the result raises.
static bool read_file_lines(const std::string &path, int start, int count, std::string *out) {
    int max_read = config_int[MAX_READ_FILE_SIZE];
    size_t limit = size_t(std::max(0, std::min(max_read, max_string_length)));
    struct stat st;
    scoped_fd_t f(open_regular(path.c_str(), &st));
    if (f.fd < 0) return false;
    off_t size = st.st_size;
    if (start == 0 && count == 0 && size > off_t(limit)) return false;
    if (start < 1) start = 1;
    if (count == 0) count = max_read;
    out->clear();
    if (size == 0) return true;
    if (limit == 0) return false;
    std::string piece(std::min(limit, size_t(size)), '\0');
    int to_skip = start - 1, lines_left = count;
    for (off_t remaining = size; remaining > 0 && lines_left > 0;) {
        size_t n = size_t(std::min(remaining, off_t(piece.size())));
        if (read_next(f.fd, piece.data(), n) != ssize_t(n)) return false;
        remaining -= off_t(n);
        std::string_view text(piece.data(), n);
        size_t at = 0;
        while (to_skip > 0 && at < n) {
            size_t nl = text.find('\n', at);
            if (nl == std::string_view::npos) {
                at = n;
                break;
            }
            at = nl + 1;
            to_skip--;
        }
        while (at < n && lines_left > 0) {
            size_t nl = text.find('\n', at);
            size_t end = nl == std::string_view::npos ? n : nl + 1;
            if (out->size() + (end - at) > limit) return false;
            std::string_view line = text.substr(at, end - at);
            if (line.find('\0') != std::string_view::npos) error("Attempted to read '\\0' into a string!\n");
            out->append(line);
            if (nl != std::string_view::npos) lines_left--;
            at = end;
        }
    }
    return true;
}

void f_read_file() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    int start = num_arg > 1 ? arg[1].u.number : 0;
    int count = num_arg > 2 ? arg[2].u.number : 0;
    std::string path, text;
    bool ok = count >= 0 && check_valid_path(&arg[0], current_object, "read_file", false, &path) &&
              read_file_lines(path, start, count, &text);
    return_text(num_arg, ok ? &text : nullptr);
}

void f_write_file() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    int flags = num_arg > 2 ? arg[2].u.number : 0;
    std::string path;
    int result = 0;
    if (check_valid_path(&arg[0], current_object, "write_file", true, &path)) {
        bool replace = flags & WRITE_FILE_REPLACE;
        int mode = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (replace ? O_TRUNC : O_APPEND);
        scoped_fd_t f(open(path.c_str(), mode, 0666));
        if (f.fd < 0)
            error("Wrong permissions for opening file /%s for %s.\n\"%s\"\n", path.c_str(),
                  replace ? "overwrite" : "append", strerror(errno));
        bool written = write_all(f.fd, arg[1].u.string, svalue_strlen(&arg[1]), -1);
        result = f.close_now() && written;
    }
    pop_n_elems(num_arg);
    push_number(result);
}

// ---- Byte ranges ----

// The bytes of read_bytes(path, start, len) of a checked path into *out;
// false for the result 0. A range longer than the maximum byte transfer
// raises; one longer than `limit` (what the result value can hold) gives
// false without reading.
static bool read_byte_range(const std::string &path, int start, int len, size_t limit, std::string *out) {
    struct stat st;
    scoped_fd_t f(open_regular(path.c_str(), &st));
    if (f.fd < 0) return false;
    int64_t size = st.st_size;
    int64_t from = start < 0 ? size + start : start;
    int64_t n = len == 0 ? size : len;
    if (n > config_int[MAX_BYTE_TRANSFER]) error("Transfer exceeded maximum allowed number of bytes.\n");
    if (from < 0 || from >= size) return false;
    n = std::min(n, size - from);
    if (uint64_t(n) > limit) return false;
    out->resize(size_t(n));
    ssize_t got = read_at(f.fd, out->data(), size_t(n), off_t(from));
    if (got <= 0) return false;
    out->resize(size_t(got));
    return true;
}

// The bytes that write_bytes and write_buffer write for their third
// argument: an integer's 4 bytes (most significant first; 0 is refused as
// a bad argument), a string's characters or a buffer's bytes.
static std::string data_bytes(const svalue_t *v, int instr) {
    switch (v->type) {
    case T_INT: {
        if (v->u.number == 0) bad_arg(3, instr);
        uint32_t n = uint32_t(v->u.number);
        return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    }
    case T_STRING:
        return std::string(v->u.const_string, svalue_strlen(v));
    case T_BUFFER:
        return std::string(reinterpret_cast<const char *>(v->u.buf->item), v->u.buf->size);
    default:
        bad_argument(v, T_INT | T_STRING | T_BUFFER, 3, instr);
    }
}

// Writes `data` at `start` (negative: from the end) of a checked path,
// creating a missing file when the start is 0. Returns 1 when any byte was
// written; 0 for data over the maximum byte transfer, a file that cannot be
// opened, or a start outside the file (its end is inside: that appends).
static int write_byte_range(const std::string &path, int start, const std::string &data) {
    if (data.size() > size_t(std::max(0, config_int[MAX_BYTE_TRANSFER]))) return 0;
    scoped_fd_t f(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    int64_t size = 0;
    if (f.fd >= 0) {
        struct stat st;
        stat_open_file(f.fd, &st);
        if (!S_ISREG(st.st_mode)) return 0;
        size = st.st_size;
    } else if (errno != ENOENT || start != 0) {
        return 0;
    } else {
        f.fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (f.fd < 0) return 0;
    }
    int64_t at = start < 0 ? size + start : start;
    if (at < 0 || at > size) return 0;
    bool written = !data.empty() && write_all(f.fd, data.data(), data.size(), off_t(at));
    return f.close_now() && written;
}

// read_bytes and the file form of read_buffer: the value kind decides the
// limit and the result type.
static void read_range_efun(bool as_buffer) {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    int start = num_arg > 1 ? arg[1].u.number : 0;
    int len = num_arg > 2 ? arg[2].u.number : 0;
    size_t limit = size_t(std::max(0, as_buffer ? max_buffer_size : max_string_length));
    std::string path, bytes;
    bool ok = len >= 0 && check_valid_path(&arg[0], current_object, "read_bytes", false, &path) &&
              read_byte_range(path, start, len, limit, &bytes);
    if (!as_buffer || !ok) {
        return_text(num_arg, ok ? &bytes : nullptr);
        return;
    }
    buffer_t *b = allocate_buffer(int(bytes.size()));
    memcpy(b->item, bytes.data(), bytes.size());
    pop_n_elems(num_arg);
    push_refed_buffer(b);
}

// write_bytes and the file form of write_buffer.
static void write_range_efun(int instr) {
    std::string data = data_bytes(sp, instr);
    std::string path;
    int result = 0;
    if (check_valid_path(sp - 2, current_object, "write_bytes", true, &path))
        result = write_byte_range(path, sp[-1].u.number, data);
    pop_3_elems();
    push_number(result);
}

void f_read_bytes() { read_range_efun(false); }

void f_write_bytes() { write_range_efun(F_WRITE_BYTES); }

void read_buffer_file() { read_range_efun(true); }

void write_buffer_file() { write_range_efun(F_WRITE_BUFFER); }

// ---- Line counts ----

// Newlines in the rest of the file open at fd, read `piece` bytes at a
// time; -1 on a read error.
static int count_newlines(int fd, size_t piece) {
    std::string buf(piece, '\0');
    int64_t lines = 0;
    for (;;) {
        ssize_t n = read_next(fd, buf.data(), piece);
        if (n < 0) return -1;
        if (n == 0) break;
        lines += std::count(buf.data(), buf.data() + n, '\n');
    }
    return int(std::min<int64_t>(lines, INT_MAX));
}

void f_file_lines() {
    std::string path;
    int lines = -1;
    struct stat st;
    if (check_valid_path(sp, current_object, "read_file", false, &path)) {
        scoped_fd_t f(open_regular(path.c_str(), &st));
        if (f.fd >= 0) {
            size_t piece = size_t(std::clamp<int64_t>(std::min<int64_t>(config_int[MAX_READ_FILE_SIZE], st.st_size),
                                                      1, INT_MAX));
            lines = count_newlines(f.fd, piece);
        }
    }
    pop_stack();
    push_number(lines);
}

void f_file_length() {
    std::string path;
    int lines = -1;
    struct stat st;
    if (check_valid_path(sp, current_object, "file_size", false, &path)) {
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            lines = -2;
        } else {
            scoped_fd_t f(open_regular(path.c_str(), &st));
            if (f.fd >= 0) lines = count_newlines(f.fd, FILE_LENGTH_PIECE);
        }
    }
    pop_stack();
    push_number(lines);
}

// ---- tail ----

std::vector<std::string> tail_messages(int fd) {
    struct stat st;
    stat_open_file(fd, &st);
    off_t from = std::max<off_t>(0, st.st_size - TAIL_BYTES);
    if (lseek(fd, from, SEEK_SET) != from) fatal("Could not seek.\n");
    std::string text(size_t(TAIL_BYTES), '\0');
    ssize_t n = read_next(fd, text.data(), text.size());
    text.resize(size_t(std::max<ssize_t>(n, 0)));
    size_t at = 0;
    if (from > 0) {
        size_t nl = text.find('\n');
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    std::vector<std::string> messages;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        size_t end = std::min(nl == std::string::npos ? text.size() : nl + 1, at + TAIL_PIECE);
        messages.push_back(text.substr(at, end - at));
        at = end;
    }
    return messages;
}

// Gives one message of tail to the command giver (its connection, or its
// catch_tell), which may destruct anything.
static void tell_command_giver(const std::string &message) { tell_object(command_giver, message.c_str()); }

void f_tail() {
    std::string path;
    int result = 0;
    if (check_valid_path(sp, current_object, "tail", false, &path)) {
        std::vector<std::string> messages;
        struct stat st;
        {
            scoped_fd_t f(open_regular(path.c_str(), &st));
            if (f.fd >= 0) {
                messages = tail_messages(f.fd);
                result = 1;
            }
        }
        for (const std::string &m : messages) tell_command_giver(m);
    }
    pop_stack();
    push_number(result);
}
