// The lexer's input buffers: a whole source file read into memory with free
// space in front of it, into which macro expansions and other pushed-back
// text are copied just before the read position.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "compiler/lex_internal.h"
#include "core/xalloc.h"

input_buf_t cur_buf;
char *outp;

namespace {

constexpr size_t READ_PIECE = 1024;
// NUL bytes after the text, so that a look-ahead of a few characters past
// a non-NUL character never leaves the block.
constexpr size_t END_PADDING = 4;

// Cuts the text before its first line of more than MAX_LINE_LENGTH bytes.
void cut_long_line(input_buf_t *b, char *text) {
    char *line = text;
    while (line < b->end) {
        char *nl = static_cast<char *>(memchr(line, '\n', b->end - line));
        char *line_end = nl ? nl : b->end;
        if (line_end - line > MAX_LINE_LENGTH) {
            b->end = line;
            *line = '\0';
            b->cut = true;
            return;
        }
        line = line_end + 1;
    }
}

}  // namespace

bool load_input(input_buf_t *b, int fd) {
    size_t cap = LINE_BUFFER_SIZE + READ_PIECE + END_PADDING;
    char *mem = static_cast<char *>(xalloc(cap));
    size_t len = 0;
    for (;;) {
        if (LINE_BUFFER_SIZE + len + READ_PIECE + END_PADDING > cap) {
            cap *= 2;
            mem = static_cast<char *>(xrealloc(mem, cap));
        }
        ssize_t n = read(fd, mem + LINE_BUFFER_SIZE + len, READ_PIECE);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            free(mem);
            return false;
        }
        if (n == 0) break;
        len += n;
    }
    char *text = mem + LINE_BUFFER_SIZE;
    memset(text + len, 0, END_PADDING);
    b->mem = mem;
    b->size = cap;
    b->end = text + len;
    b->cut = false;
    b->partial_last = len > 0 && text[len - 1] != '\n';
    cut_long_line(b, text);
    if (b->cut) b->partial_last = false;
    return true;
}

void free_input(input_buf_t *b) {
    free(b->mem);
    b->mem = nullptr;
    b->end = nullptr;
}

bool add_input(const char *text, size_t len) {
    size_t left = cur_buf.end - outp;
    const char *nl = static_cast<const char *>(memchr(outp, '\n', left));
    size_t rest_of_line = nl ? static_cast<size_t>(nl - outp) : left;
    if (len > MAX_PUSHBACK || len + rest_of_line >= LINE_BUFFER_SIZE) {
        lex_fatal("Macro expansion buffer overflow");
        return false;
    }
    if (static_cast<size_t>(outp - cur_buf.mem) < len) {
        size_t front = LINE_BUFFER_SIZE + len;
        size_t size = front + left + END_PADDING;
        char *mem = static_cast<char *>(xalloc(size));
        memcpy(mem + front, outp, left + END_PADDING);
        free(cur_buf.mem);
        cur_buf.mem = mem;
        cur_buf.size = size;
        outp = mem + front;
        cur_buf.end = outp + left;
    }
    outp -= len;
    memcpy(outp, text, len);
    return true;
}
