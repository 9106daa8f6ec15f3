// Shared and malloced strings: the shared table with move-to-front chains,
// counted private strings, and the copies made before a string is changed.
#include "values/stralloc.h"

#include <cstdlib>
#include <cstring>

#include "core/outbuffer.h"
#include "core/rc.h"
#include "core/xalloc.h"
#include "values/svalue.h"

int max_string_length = 120;

// Hash values have 16 bits, so more chains than this are never used.
static constexpr int MAX_STRING_CHAINS = 0x10000;

// The table before init_strings: one chain, so strings shared that early
// still work and move over when the table is sized.
static shared_block_t *start_chain[1];
shared_block_t **base_table = start_chain;
int htable_size = 1;
int htable_size_minus_one = 0;

// Offset of the text from the start of a shared block.
static constexpr size_t SHARED_TEXT_OFFSET = offsetof(shared_block_t, hdr) + sizeof(str_header_t);

static char *block_text(shared_block_t *b) { return reinterpret_cast<char *>(b) + SHARED_TEXT_OFFSET; }
static shared_block_t *text_block(char *s) {
    return reinterpret_cast<shared_block_t *>(s - SHARED_TEXT_OFFSET);
}

size_t counted_strlen(const char *s) {
    uint16_t size = counted_size(s);
    if (size < STRING_SIZE_OVERFLOW) return size;
    return STRING_SIZE_OVERFLOW + strlen(s + STRING_SIZE_OVERFLOW);
}

size_t svalue_strlen(const svalue_t *v) {
    if (v->subtype & STRING_COUNTED) return counted_strlen(v->u.string);
    return strlen(v->u.const_string);
}

// Length of s cut to the maximum string length.
static size_t cut_length(const char *s) {
    return strnlen(s, max_string_length > 0 ? static_cast<size_t>(max_string_length) : 0);
}

// Chain of the text made of the first len characters of s: a text cut to
// the maximum length hashes as the cut copy does.
static int chain_of(const char *s, size_t len) {
    if (len == 0) return 0;
    int limit = len < SHARED_STRING_HASH_CHARS ? static_cast<int>(len) : SHARED_STRING_HASH_CHARS;
    return whashstr(s, limit) & htable_size_minus_one;
}

int string_table_chains(int n) {
    int chains = 1;
    while (chains < n && chains < MAX_STRING_CHAINS) chains <<= 1;
    return chains;
}

void init_strings() {
    int chains = string_table_chains(config_int[HASH_TABLE_SIZE]);
    shared_block_t **old_table = base_table;
    int old_size = htable_size;
    base_table = static_cast<shared_block_t **>(xalloc(sizeof(shared_block_t *) * chains));
    for (int i = 0; i < chains; i++) base_table[i] = nullptr;
    htable_size = chains;
    htable_size_minus_one = chains - 1;
    for (int i = 0; i < old_size; i++) {
        for (shared_block_t *b = old_table[i], *next; b; b = next) {
            next = b->next;
            int h = chain_of(block_text(b), counted_strlen(block_text(b)));
            b->next = base_table[h];
            base_table[h] = b;
        }
    }
    if (old_table == start_chain)
        start_chain[0] = nullptr;
    else
        free(old_table);
}

// Finds the block holding exactly the first len characters of s in chain h
// and moves it to the chain's front; null if absent.
static shared_block_t *find_block(const char *s, size_t len, int h) {
    shared_block_t **link = &base_table[h];
    for (shared_block_t *b = *link; b; link = &b->next, b = b->next) {
        const char *text = block_text(b);
        if (text[0] != s[0] || counted_strlen(text) != len || memcmp(text, s, len) != 0) continue;
        if (link != &base_table[h]) {
            *link = b->next;
            b->next = base_table[h];
            base_table[h] = b;
        }
        return b;
    }
    return nullptr;
}

char *findstring(const char *s) {
    size_t len = cut_length(s);
    shared_block_t *b = find_block(s, len, chain_of(s, len));
    return b ? block_text(b) : nullptr;
}

char *make_shared_string(const char *s) {
    size_t len = cut_length(s);
    int h = chain_of(s, len);
    if (shared_block_t *b = find_block(s, len, h)) return ref_string(block_text(b));
    shared_block_t *b = static_cast<shared_block_t *>(xalloc(SHARED_TEXT_OFFSET + len + 1));
    b->hdr.size = string_size_field(len);
    b->hdr.ref = 1;
    char *text = block_text(b);
    memcpy(text, s, len);
    text[len] = '\0';
    b->next = base_table[h];
    base_table[h] = b;
    return text;
}

void deallocate_string(char *s) {
    shared_block_t *target = text_block(s);
    for (shared_block_t **link = &base_table[chain_of(s, counted_strlen(s))]; *link; link = &(*link)->next) {
        if (*link == target) {
            *link = target->next;
            free(target);
            return;
        }
    }
}

char *int_new_string(size_t len) {
    str_header_t *h = static_cast<str_header_t *>(xalloc(sizeof(str_header_t) + len + 1));
    h->size = string_size_field(len);
    h->ref = 1;
    char *text = reinterpret_cast<char *>(h + 1);
    text[len] = '\0';
    return text;
}

char *extend_string(char *s, size_t len) {
    str_header_t *h = static_cast<str_header_t *>(xrealloc(string_header(s), sizeof(str_header_t) + len + 1));
    h->size = string_size_field(len);
    char *text = reinterpret_cast<char *>(h + 1);
    text[len] = '\0';
    return text;
}

char *int_string_copy_n(const char *s, size_t len) {
    char *text = int_new_string(len);
    memcpy(text, s, len);
    return text;
}

char *int_string_copy(const char *s) { return int_string_copy_n(s, cut_length(s)); }

char *int_string_unlink(char *s) {
    counted_ref(s)--;
    return int_string_copy_n(s, counted_strlen(s));
}

void free_malloced_string(char *s) {
    uint16_t &ref = counted_ref(s);
    if (ref && --ref == 0) free(string_header(s));
}

void unlink_string_svalue(svalue_t *v) {
    char *s = v->u.string;
    switch (v->subtype) {
    case STRING_MALLOCED: {
        uint16_t ref = counted_ref(s);
        if (ref == 1) return;
        // A permanent string (count 0) is shared by uncounted holders, so it
        // is copied rather than changed under them.
        v->u.string = ref ? int_string_unlink(s) : int_string_copy_n(s, counted_strlen(s));
        return;
    }
    case STRING_SHARED:
        v->u.string = int_string_copy_n(s, counted_strlen(s));
        free_string(s);
        break;
    default:
        v->u.string = int_string_copy(s);
        break;
    }
    v->subtype = STRING_MALLOCED;
}


int add_string_status(outbuffer_t *out, int verbose) {
    if (verbose) outbuf_add(out, "<String statistics disabled, no information available>\n");
    return 0;
}
