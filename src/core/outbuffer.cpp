// The text builder: one heap block that grows by doubling up to the
// maximum text length, after which further text is cut off.
#include "core/outbuffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/xalloc.h"

// Room of a builder's first block when it starts with one character.
constexpr int OUTBUF_FIRST_CHAR_ROOM = 80;

outbuffer_t::~outbuffer_t() { free(buffer); }

void outbuf_zero(outbuffer_t *ob) {
    ob->used = 0;
    ob->real_size = 0;
    ob->buffer = nullptr;
}

// Makes room for `len` more characters where possible and returns how many
// of them fit.
static int outbuf_room_for(outbuffer_t *ob, int len, int first_room) {
    int limit = OUTBUF_MAX_LENGTH - ob->used;
    if (len > limit) len = limit;
    if (len <= 0) return 0;
    int needed = ob->used + len;
    if (!ob->buffer) {
        ob->real_size = needed > first_room ? needed : first_room;
        if (ob->real_size > OUTBUF_MAX_LENGTH) ob->real_size = OUTBUF_MAX_LENGTH;
        ob->buffer = static_cast<char *>(xalloc(size_t(ob->real_size) + 1));
    } else if (needed > ob->real_size) {
        int grown = needed > OUTBUF_MAX_LENGTH / 2 ? OUTBUF_MAX_LENGTH : needed * 2;
        ob->real_size = grown;
        ob->buffer = static_cast<char *>(xrealloc(ob->buffer, size_t(grown) + 1));
    }
    return len;
}

static void outbuf_append(outbuffer_t *ob, const char *text, size_t length, int first_room) {
    int len = length > size_t(OUTBUF_MAX_LENGTH) ? OUTBUF_MAX_LENGTH : int(length);
    len = outbuf_room_for(ob, len, first_room);
    if (!len) return;
    memcpy(ob->buffer + ob->used, text, size_t(len));
    ob->used += len;
    ob->buffer[ob->used] = '\0';
}

void outbuf_add(outbuffer_t *ob, const char *text) { outbuf_append(ob, text, strlen(text), 0); }

void outbuf_addchar(outbuffer_t *ob, char c) { outbuf_append(ob, &c, 1, OUTBUF_FIRST_CHAR_ROOM); }

void outbuf_addv(outbuffer_t *ob, const char *format, ...) {
    char text[OUTBUF_FORMAT_SIZE];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0) return;
    outbuf_append(ob, text, strlen(text), 0);
}

void outbuf_fix(outbuffer_t *ob) {
    if (!ob->buffer || ob->real_size == ob->used) return;
    ob->real_size = ob->used;
    ob->buffer = static_cast<char *>(xrealloc(ob->buffer, size_t(ob->used) + 1));
}

char *outbuf_take(outbuffer_t *ob) {
    char *text = ob->buffer;
    outbuf_zero(ob);
    return text;
}
