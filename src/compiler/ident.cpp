// The identifier table: 1024 circular buckets of permanent entries
// (reserved words, efuns, simulated efuns), and beside them a growing table
// of the temporary entries of the running compilation; type names for
// messages.
#include "compiler/ident.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bytecode/instrs.h"
#include "bytecode/keyword.h"
#include "bytecode/program.h"
#include "compiler/lex_internal.h"
#include "core/hash.h"
#include "core/xalloc.h"

// Maps each name to one entry that holds all its meanings, such as local, global, function, class
// or efun. Permanent entries are searched before temporary ones, so a permanent entry hides a
// temporary one of the same name. Outside reserved words, an entry's value counts its meanings,
// and lookup_ident() treats a count of zero as unknown. After a compilation,
// free_unused_identifiers() strips the compile-time meanings from permanent entries and releases
// the temporary ones, which ends the life of pointers to them. The type name functions write into
// a caller's buffer and chain through the returned end position.
const char *(*ident_class_name)(int index);

namespace {

constexpr int IDENT_BLOCK_ENTRIES = 128;
constexpr size_t NAME_BLOCK_SIZE = 4096;
// Zero cannot mark absence, because it is a valid index: the first entry of predefs gets
// efun_index 0.
constexpr int16_t NO_MEANING = -1;

// `value` ends up in the entry's value field: the type for basic types, the modifier bit for
// modifiers, 0 for the other words.
struct reserved_word_t {
    const char *word;
    int token;
    int value;
};

constexpr reserved_word_t reserved_words[] = {
    {"int", L_BASIC_TYPE, CT_INT},
    {"string", L_BASIC_TYPE, CT_STRING},
    {"object", L_BASIC_TYPE, CT_OBJECT},
    {"mapping", L_BASIC_TYPE, CT_MAPPING},
    {"function", L_BASIC_TYPE, CT_FUNCTION},
    {"float", L_BASIC_TYPE, CT_FLOAT},
    {"buffer", L_BASIC_TYPE, CT_BUFFER},
    {"mixed", L_BASIC_TYPE, CT_MIXED},
    {"void", L_BASIC_TYPE, CT_VOID},
    {"static", L_TYPE_MODIFIER, MOD_STATIC},
    {"nomask", L_TYPE_MODIFIER, MOD_NOMASK},
    {"private", L_TYPE_MODIFIER, MOD_PRIVATE},
    {"protected", L_TYPE_MODIFIER, MOD_PROTECTED},
    {"public", L_TYPE_MODIFIER, MOD_PUBLIC},
    {"varargs", L_TYPE_MODIFIER, MOD_VARARGS},
    {"if", L_IF, 0},
    {"else", L_ELSE, 0},
    {"switch", L_SWITCH, 0},
    {"case", L_CASE, 0},
    {"default", L_DEFAULT, 0},
    {"while", L_WHILE, 0},
    {"do", L_DO, 0},
    {"for", L_FOR, 0},
    {"foreach", L_FOREACH, 0},
    {"in", L_IN, 0},
    {"break", L_BREAK, 0},
    {"continue", L_CONTINUE, 0},
    {"return", L_RETURN, 0},
    {"inherit", L_INHERIT, 0},
    {"efun", L_EFUN, 0},
    {"class", L_CLASS, 0},
    {"new", L_NEW, 0},
    {"catch", L_CATCH, 0},
    {"sscanf", L_SSCANF, 0},
    {"parse_command", L_PARSE_COMMAND, 0},
    {"time_expression", L_TIME_EXPRESSION, 0},
    {"asm", L_ASM_WORD, 0},
};
static_assert(L_ASM_WORD <= ID_TOKEN_MASK, "reserved word tokens fit the token field");

struct modifier_name_t {
    int bit;
    const char *text;
};
// Table order is the order in which modifiers are printed; each text brings its own trailing
// space.
constexpr modifier_name_t modifier_names[] = {
    {MOD_STATIC, "static "},       {MOD_NOMASK, "nomask "}, {MOD_PRIVATE, "private "},
    {MOD_PROTECTED, "protected "}, {MOD_PUBLIC, "public "}, {MOD_VARARGS, "varargs "},
};

// Indexed by the base type number, so the order must follow those constants.
constexpr const char *base_type_names[] = {"unknown", "mixed",   "void",     "void",  "int",   "string",
                                           "object",  "mapping", "function", "float", "buffer"};
constexpr int NUM_BASE_TYPES = sizeof base_type_names / sizeof base_type_names[0];

// Temporary entries of the running compilation, in blocks.
struct ident_block_t {
    ident_block_t *next;
    int used;
    ident_hash_elem_t entries[IDENT_BLOCK_ENTRIES];
};

// Names of temporary entries.
struct name_block_t {
    name_block_t *next;
    size_t used;
    size_t size;
    char text[];
};

// Entry point of each bucket (moved to the most recently found entry) and
// the first and last permanent entry.
ident_hash_elem_t *ihe_table[IDENT_HASH_SIZE];
// Walking `next` from perm_first to perm_last visits the whole circle, wherever ihe_table
// currently points.
ident_hash_elem_t *perm_first[IDENT_HASH_SIZE];
ident_hash_elem_t *perm_last[IDENT_HASH_SIZE];
ident_block_t *ident_blocks;
name_block_t *name_blocks;

// Temporary entries, chained through `next` (null-terminated) by a hash of
// the whole name. The chains double once they hold TEMP_LOAD entries each
// on average, so that a source with many names (locals of earlier functions
// stay in the table until the end) costs constant time per lookup.
constexpr size_t TEMP_INITIAL_CHAINS = 1024;
constexpr size_t TEMP_LOAD = 2;
std::vector<ident_hash_elem_t *> temp_chains;
size_t temp_count;

// The mask works as a modulo only while IDENT_HASH_SIZE is a power of two.
int ident_hash(const char *name) { return whashstr(name, IDENT_HASH_CHARS) & (IDENT_HASH_SIZE - 1); }

// Needs a non-empty table whose size is a power of two, which starting at 1024 and doubling
// preserves.
size_t temp_chain_of(const char *name) {
    return std::hash<std::string_view>{}(name) & (temp_chains.size() - 1);
}

// Keeps the name pointer without copying, so the text must live as long as the entry. It also
// resets `next`, so it has to run before the entry is linked.
void clear_entry(ident_hash_elem_t *e, const char *name) {
    e->name = name;
    e->token = 0;
    e->value = 0;
    e->next = nullptr;
    e->local_index = NO_MEANING;
    e->global_index = NO_MEANING;
    e->efun_index = NO_MEANING;
    e->function_index = NO_MEANING;
    e->simul_index = NO_MEANING;
    e->class_index = NO_MEANING;
}

// The permanent entry of that name in bucket h, or null.
ident_hash_elem_t *find_in_bucket(int h, const char *name) {
    ident_hash_elem_t *start = ihe_table[h];
    if (!start) return nullptr;
    ident_hash_elem_t *e = start;
    do {
        if (!strcmp(e->name, name)) return e;
        e = e->next;
    } while (e != start);
    return nullptr;
}

// The temporary entry of that name, visible or not, or null.
ident_hash_elem_t *find_temporary(const char *name) {
    // Before the first temporary entry there are no chains, and the mask in temp_chain_of() would
    // give an index out of range.
    if (temp_chains.empty()) return nullptr;
    for (ident_hash_elem_t *e = temp_chains[temp_chain_of(name)]; e; e = e->next)
        if (!strcmp(e->name, name)) return e;
    return nullptr;
}

void link_temporary(ident_hash_elem_t *e) {
    ident_hash_elem_t *&chain = temp_chains[temp_chain_of(e->name)];
    e->next = chain;
    chain = e;
}

// Adds e to the temporary table, doubling the chains when they are full.
void add_temporary(ident_hash_elem_t *e) {
    if (temp_chains.empty()) temp_chains.assign(TEMP_INITIAL_CHAINS, nullptr);
    // The new entry is counted first and linked last, into the grown table. With 1024 chains, the
    // 2049th entry triggers the growth to 2048.
    if (++temp_count > temp_chains.size() * TEMP_LOAD) {
        std::vector<ident_hash_elem_t *> old(temp_chains.size() * 2, nullptr);
        // The larger table must be in place before relinking, because link_temporary() hashes
        // against temp_chains.
        old.swap(temp_chains);
        for (ident_hash_elem_t *chain : old)
            for (ident_hash_elem_t *next; chain; chain = next) {
                // Saved first, since link_temporary() overwrites the entry's `next`.
                next = chain->next;
                link_temporary(chain);
            }
    }
    link_temporary(e);
}

// Returns uninitialized memory that the caller must clear. Blocks are never moved, so entry
// pointers stay valid until free_unused_identifiers().
ident_hash_elem_t *new_temporary_entry() {
    if (!ident_blocks || ident_blocks->used == IDENT_BLOCK_ENTRIES) {
        ident_block_t *b = static_cast<ident_block_t *>(xalloc(sizeof(ident_block_t)));
        b->next = ident_blocks;
        b->used = 0;
        ident_blocks = b;
    }
    return &ident_blocks->entries[ident_blocks->used++];
}

const char *copy_temporary_name(const char *name) {
    size_t len = strlen(name) + 1;
    // Only the newest block is tried. With 6 bytes left, "counter" needs 8 including its
    // terminator and opens a new block; a name longer than the standard size gets a block of its
    // own size.
    if (!name_blocks || name_blocks->size - name_blocks->used < len) {
        size_t size = len > NAME_BLOCK_SIZE ? len : NAME_BLOCK_SIZE;
        name_block_t *b = static_cast<name_block_t *>(xalloc(sizeof(name_block_t) + size));
        b->next = name_blocks;
        b->used = 0;
        b->size = size;
        name_blocks = b;
    }
    char *p = name_blocks->text + name_blocks->used;
    memcpy(p, name, len);
    name_blocks->used += len;
    return p;
}

// Lowers the count only if the meaning was set, which keeps e->value equal to the number of
// meanings left. Not for reserved words, whose value is no count.
template <typename Index>
void drop_meaning(ident_hash_elem_t *e, Index &index) {
    if (index == NO_MEANING) return;
    index = NO_MEANING;
    e->value--;
}

// Appends the NUL-terminated text to buf, cut before `end`.
char *append(char *buf, char *end, const char *text) {
    while (*text && buf < end - 1) *buf++ = *text++;
    *buf = '\0';
    return buf;
}

// Puts the permanent entry e into bucket h's circle after the others.
void link_after_permanent(int h, ident_hash_elem_t *e) {
    // Inserting behind the last permanent entry keeps the first-to-last walk complete once the
    // caller has moved perm_last to the new entry.
    ident_hash_elem_t *after = perm_last[h] ? perm_last[h] : ihe_table[h];
    if (after) {
        e->next = after->next;
        after->next = e;
    } else {
        e->next = e;
        ihe_table[h] = e;
    }
}

}  // namespace

void init_identifiers() {
    for (const reserved_word_t &r : reserved_words) {
        ident_hash_elem_t *e = find_or_add_perm_ident(r.word);
        e->token = uint16_t(ID_RESERVED | r.token);
        e->value = uint16_t(r.value);
    }
    for (int i = 0; i < NUM_PREDEFS; i++) {
        ident_hash_elem_t *e = find_or_add_perm_ident(predefs[i].word);
        // When predefs lists a word twice, the first index wins and the meaning is counted once.
        if (e->efun_index != NO_MEANING) continue;
        e->efun_index = int16_t(i);
        e->token |= ID_EFUN;
        e->value++;
    }
}

ident_hash_elem_t *lookup_ident(const char *name) {
    int h = ident_hash(name);
    if (ident_hash_elem_t *e = find_in_bucket(h, name)) {
        // The entry exists but has no meaning at present, so the name counts as unknown.
        if (!(e->token & ID_RESERVED) && e->value == 0) return nullptr;
        // Turns the circle so that a repeated lookup hits at once; the links themselves do not
        // change.
        ihe_table[h] = e;
        return e;
    }
    ident_hash_elem_t *e = find_temporary(name);
    return e && e->value > 0 ? e : nullptr;
}

// Unlike lookup_ident(), this also returns entries without a meaning. A new one starts with value
// 0 and stays invisible to lookups until the caller adds a meaning and raises the count.
ident_hash_elem_t *find_or_add_ident(const char *name) {
    if (ident_hash_elem_t *e = find_in_bucket(ident_hash(name), name)) return e;
    if (ident_hash_elem_t *e = find_temporary(name)) return e;
    ident_hash_elem_t *e = new_temporary_entry();
    clear_entry(e, copy_temporary_name(name));
    add_temporary(e);
    return e;
}

ident_hash_elem_t *find_or_add_perm_ident(const char *name) {
    int h = ident_hash(name);
    // Searches only the permanent entries; the name is copied for a new one, so the caller's text
    // may go away afterwards.
    if (ident_hash_elem_t *first = perm_first[h]) {
        for (ident_hash_elem_t *e = first;; e = e->next) {
            if (!strcmp(e->name, name)) return e;
            if (e == perm_last[h]) break;
        }
    }
    ident_hash_elem_t *e = static_cast<ident_hash_elem_t *>(xalloc(sizeof(ident_hash_elem_t)));
    size_t len = strlen(name) + 1;
    char *copy = static_cast<char *>(xalloc(len));
    memcpy(copy, name, len);
    clear_entry(e, copy);
    link_after_permanent(h, e);
    if (!perm_first[h]) perm_first[h] = e;
    perm_last[h] = e;
    return e;
}

void free_unused_identifiers() {
    for (int h = 0; h < IDENT_HASH_SIZE; h++) {
        ident_hash_elem_t *first = perm_first[h];
        if (!first) {
            ihe_table[h] = nullptr;
            continue;
        }
        for (ident_hash_elem_t *e = first;; e = e->next) {
            // Efun and simulated efun meanings are kept, as they outlast a compilation. Reserved
            // words are skipped because their value is a type or modifier.
            if (!(e->token & ID_RESERVED)) {
                drop_meaning(e, e->local_index);
                drop_meaning(e, e->global_index);
                drop_meaning(e, e->function_index);
                drop_meaning(e, e->class_index);
            }
            if (e == perm_last[h]) break;
        }
        ihe_table[h] = first;
    }
    // Swapping with an empty vector gives the storage back, which clear() would not, so the next
    // compilation starts again at the initial chain count.
    std::vector<ident_hash_elem_t *>().swap(temp_chains);
    temp_count = 0;
    while (ident_block_t *b = ident_blocks) {
        // The list head moves on before the block holding the link is freed.
        ident_blocks = b->next;
        free(b);
    }
    while (name_block_t *b = name_blocks) {
        name_blocks = b->next;
        free(b);
    }
}

// Writes modifiers, base type and array mark, each followed by a space: a static int array gives
// "static int * ". The buffer needs room for at least the terminator; longer names are cut.
char *get_type_name(char *buf, char *end, int type) {
    char *p = buf;
    *p = '\0';
    for (const modifier_name_t &m : modifier_names)
        if (type & m.bit) p = append(p, end, m.text);
    // For a class type these bits are the class index, otherwise the index into base_type_names; a
    // number beyond that table prints as unknown.
    int base = type & CT_BASE_MASK;
    if (type & CT_CLASS) {
        p = append(p, end, "class ");
        if (ident_class_name) p = append(p, end, ident_class_name(base));
    } else {
        p = append(p, end, base_type_names[base < NUM_BASE_TYPES ? base : CT_UNKNOWN]);
    }
    p = append(p, end, " ");
    if (type & CT_ARRAY) p = append(p, end, "* ");
    return p;
}

// Builds text such as "( int vs string )"; the space before the closing parenthesis comes from the
// type name.
char *get_two_types(char *buf, char *end, int a, int b) {
    char *p = append(buf, end, "( ");
    p = get_type_name(p, end, a);
    p = append(p, end, "vs ");
    p = get_type_name(p, end, b);
    return append(p, end, ")");
}

void type_error(const char *message, int type) {
    constexpr size_t TYPE_NAME_SIZE = 256;
    char name[TYPE_NAME_SIZE];
    // The name ends in a space, so an int is reported as "int " inside the quotes.
    get_type_name(name, name + sizeof name, type);
    std::string text = std::string(message) + ": \"" + name + "\"";
    lex_client.error(text.c_str());
}
