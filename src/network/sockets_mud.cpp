// The MUD-mode message reader and writer. A peer's body is decoded with the
// reader of saved values, which caps nesting; errors of building the value
// (size limits) are kept from reaching the mudlib's error handler, so a
// hostile peer can make the socket deliver 0 but never raise an error.
#include "network/sockets_mud.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "core/xalloc.h"
#include "interpreter/error_context.h"
#include "persistence/value_text.h"
#include "values/array.h"
#include "values/mapping.h"

// A length with this bit set is refused: it would not fit a signed length.
constexpr uint32_t LENGTH_TOP_BIT = 0x80000000u;

char *mud_reader_want(mud_reader_t *r, size_t *n) {
    if (!r->body) {
        *n = MUD_HEADER_SIZE - r->off;
        return reinterpret_cast<char *>(r->header) + r->off;
    }
    *n = r->len - r->off;
    return r->body + r->off;
}

mud_read_status_t mud_reader_got(mud_reader_t *r, size_t n, uint32_t max_len) {
    r->off += uint32_t(n);
    if (r->body) return r->off == r->len ? MUD_MESSAGE : MUD_NEED_MORE;
    if (r->off < MUD_HEADER_SIZE) return MUD_NEED_MORE;
    uint32_t len;
    memcpy(&len, r->header, sizeof len);
    len = ntohl(len);
    if (len == 0 || (len & LENGTH_TOP_BIT) || len > max_len) {
        r->off = 0;
        return MUD_BAD_LENGTH;
    }
    r->len = len;
    r->off = 0;
    r->body = static_cast<char *>(xalloc(size_t(len) + 1));
    return MUD_NEED_MORE;
}

void mud_reader_clear(mud_reader_t *r) {
    free(r->body);
    *r = mud_reader_t{};
}

// With no error context linked, error() only throws: the reader's errors
// stay unreported. The reader leaves nothing allocated when it raises.
static restore_error_t decode_quietly(const char *text, size_t len, svalue_t *dest) {
    error_context_t *saved = current_error_context;
    current_error_context = nullptr;
    restore_error_t result;
    try {
        result = restore_svalue(text, len, dest);
    } catch (const error_exception_t &) {
        result = RESTORE_GENERAL;
    }
    current_error_context = saved;
    return result;
}

void mud_reader_take(mud_reader_t *r, svalue_t *dest) {
    r->body[r->len] = '\0';
    // The text ends at its NUL; a body without one is all text.
    size_t text_len = strnlen(r->body, r->len);
    if (decode_quietly(r->body, text_len, dest) != RESTORE_OK) *dest = const0u;
    mud_reader_clear(r);
}

// True when v, enclosed by `depth` aggregates, goes deeper than the limit.
static bool nested_too_deep(const svalue_t *v, int depth) {
    switch (v->type) {
    case T_ARRAY:
    case T_CLASS: {
        if (depth >= MAX_SAVE_SVALUE_DEPTH) return true;
        const array_t *a = v->u.arr;
        for (int i = 0; i < a->size; i++)
            if (nested_too_deep(&a->item[i], depth + 1)) return true;
        return false;
    }
    case T_MAPPING: {
        if (depth >= MAX_SAVE_SVALUE_DEPTH) return true;
        const mapping_t *m = v->u.map;
        for (int b = m->table_size; b >= 0; b--)
            for (const mapping_node_t *node = m->table[b]; node; node = node->next)
                if (nested_too_deep(&node->key, depth + 1) || nested_too_deep(&node->value, depth + 1)) return true;
        return false;
    }
    default:
        return false;
    }
}

bool mud_value_too_deep(const svalue_t *v) { return nested_too_deep(v, 0); }

void mud_encode_message(const svalue_t *v, std::string *out) {
    size_t start = out->size();
    out->append(MUD_HEADER_SIZE, '\0');
    save_svalue_append(v, out);
    out->push_back('\0');
    uint32_t len = htonl(uint32_t(out->size() - start - MUD_HEADER_SIZE));
    memcpy(out->data() + start, &len, sizeof len);
}
