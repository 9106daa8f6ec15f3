// Mappings: pooled nodes, sizing and doubling of the bucket table, lookup,
// insertion and deletion, aggregates, the + += * *= operators, listing in
// bucket order, and the driver-side builders with string keys.
#include "values/mapping.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/xalloc.h"
#include "values/array.h"
#include "values/object.h"
#include "values/owned.h"
#include "values/stralloc.h"

// Implements hash mappings as a power-of-two table of chains whose nodes come from a process-wide
// pool. String keys are held as shared strings, so keys are compared by pointer; share_key or
// findstring brings a caller's key into that form before find_node walks a chain. Insertion goes
// through new_entry, which enforces the size limit and doubles the table through grow_map when too
// few buckets are left empty. Code that unlinks nodes has to keep count and unfilled in step with
// the chains, because growth and listing rely on them.
int max_mapping_size;
int num_mappings;
int total_mapping_nodes;
// Bytes of headers, bucket tables and nodes in use; nodes waiting in the pool are not counted.
int total_mapping_size;

// Nodes are carved out of blocks that live for the whole process.
struct mapping_node_block_t {
    mapping_node_block_t *next;
    mapping_node_t nodes[MAP_NODE_BLOCK];
};

// Free nodes are chained through the same next field that links a bucket, so a node must be out of
// its chain before it comes back here.
static mapping_node_t *free_nodes;
static mapping_node_block_t *mapping_node_blocks;

// Takes the head of the free list, first carving a new block when the list is empty. Key and value
// of the returned node are unset, and the caller has to fill both before anything can walk or free
// it.
static mapping_node_t *new_node() {
    if (!free_nodes) {
        mapping_node_block_t *block = static_cast<mapping_node_block_t *>(xalloc(sizeof(mapping_node_block_t)));
        block->next = mapping_node_blocks;
        mapping_node_blocks = block;
        // Pushing from the last node to the first makes the pool hand out a fresh block in
        // ascending order.
        for (int i = MAP_NODE_BLOCK - 1; i >= 0; i--) {
            block->nodes[i].next = free_nodes;
            free_nodes = &block->nodes[i];
        }
    }
    mapping_node_t *node = free_nodes;
    free_nodes = node->next;
    total_mapping_nodes++;
    total_mapping_size += int(sizeof(mapping_node_t));
    return node;
}

// Releases the node's value, then its key, and returns it to the pool.
static void free_node(mapping_node_t *node) {
    free_svalue(&node->value, "free_node");
    free_svalue(&node->key, "free_node");
    node->next = free_nodes;
    free_nodes = node;
    total_mapping_nodes--;
    total_mapping_size -= int(sizeof(mapping_node_t));
}

// Number of buckets that may become non-empty before the table doubles. The unfilled field counts
// down from this figure, so it tracks occupied buckets and not entries.
static int fill_limit(int buckets) { return buckets * MAP_FILL_PERCENT / 100; }

int mapping_buckets_for(int n) {
    if (n <= MAP_MIN_BUCKETS) return MAP_MIN_BUCKETS;
    int buckets = MAP_MIN_BUCKETS;
    while (buckets <= n && buckets < MAP_MAX_BUCKETS) buckets <<= 1;
    return buckets;
}

// Key equality. Strings and other counted values compare by payload word, so two strings match
// only when both are shared. Across types only zero matches: int 0 equals float 0.0, while int 1
// and float 1.0 are different keys.
bool msameval(const svalue_t *a, const svalue_t *b) {
    if (a->type == b->type) {
        if (a->type == T_FLOAT) return a->u.real == b->u.real;
        if (a->type == T_INT) return a->u.number == b->u.number;
        return a->u.raw == b->u.raw;
    }
    if (a->type == T_INT && b->type == T_FLOAT) return a->u.number == 0 && b->u.real == 0.0f;
    if (a->type == T_FLOAT && b->type == T_INT) return b->u.number == 0 && a->u.real == 0.0f;
    return false;
}

// Replaces an unshared string key, in place, by its shared copy.
static void share_key(svalue_t *key) {
    if (key->type != T_STRING || key->subtype == STRING_SHARED) return;
    // The shared copy is made before the old string is released, because the old string supplies
    // the text.
    char *shared = make_shared_string(key->u.string);
    free_string_svalue(key);
    key->subtype = STRING_SHARED;
    key->u.string = shared;
}

// New empty mapping header and table of `buckets` chains, count 1.
static mapping_t *new_mapping(int buckets) {
    mapping_t *m = static_cast<mapping_t *>(xalloc(sizeof(mapping_t)));
    m->ref = 1;
    m->table = static_cast<mapping_node_t **>(xalloc(sizeof(mapping_node_t *) * buckets));
    memset(m->table, 0, sizeof(mapping_node_t *) * buckets);
    m->table_size = static_cast<uint16_t>(buckets - 1);
    m->unfilled = static_cast<uint16_t>(fill_limit(buckets));
    m->count = 0;
    num_mappings++;
    total_mapping_size += int(sizeof(mapping_t) + sizeof(mapping_node_t *) * buckets);
    return m;
}

mapping_t *allocate_mapping(int n) {
    // The argument is only a sizing hint, so a large one is clamped without an error; the limit
    // itself is enforced per entry in new_entry.
    if (n > max_mapping_size) n = max_mapping_size;
    return new_mapping(mapping_buckets_for(n));
}

void dealloc_mapping(mapping_t *m) {
    int buckets = m->table_size + 1;
    for (int i = buckets - 1; i >= 0; i--) {
        for (mapping_node_t *node = m->table[i], *next; node; node = next) {
            // next is read first because free_node overwrites the field with the pool link.
            next = node->next;
            free_node(node);
        }
    }
    free(m->table);
    free(m);
    num_mappings--;
    total_mapping_size -= int(sizeof(mapping_t) + sizeof(mapping_node_t *) * buckets);
}

// Duplicates the table bucket by bucket with the same mask, so nothing is rehashed and unfilled
// carries over as it is. Each node is pushed at the head of its new chain, which reverses the
// chain: A, B, C becomes C, B, A. The copy can therefore list its entries in another order than m
// does.
mapping_t *copy_mapping(mapping_t *m) {
    int buckets = m->table_size + 1;
    mapping_t *c = new_mapping(buckets);
    c->unfilled = m->unfilled;
    for (int i = 0; i < buckets; i++) {
        for (mapping_node_t *node = m->table[i]; node; node = node->next) {
            mapping_node_t *copy = new_node();
            assign_svalue_no_free(&copy->key, &node->key);
            assign_svalue_no_free(&copy->value, &node->value);
            copy->next = c->table[i];
            c->table[i] = copy;
        }
    }
    c->count = m->count;
    return c;
}

// Doubles the table and splits each old chain by the one hash bit that the wider mask adds. With 8
// old buckets, hashes 5 and 13 share bucket 5; 5 lacks bit 8 and stays, 13 has it and moves to
// bucket 13. Nodes are relinked and not copied, so pointers to values survive, but pointers into
// m->table do not. At the maximum it changes nothing and returns 0, and chains simply get longer.
int grow_map(mapping_t *m) {
    int old = m->table_size + 1;
    if (old >= MAP_MAX_BUCKETS) return 0;
    m->table = static_cast<mapping_node_t **>(xrealloc(m->table, sizeof(mapping_node_t *) * 2 * old));
    memset(m->table + old, 0, sizeof(mapping_node_t *) * old);
    m->table_size = static_cast<uint16_t>(2 * old - 1);
    // The doubled table allows about twice the old limit, and one old limit of buckets is already
    // used, counting the one new_entry is about to fill. What remains is one old limit, corrected
    // below as chains split.
    m->unfilled = static_cast<uint16_t>(fill_limit(old));
    total_mapping_size += int(sizeof(mapping_node_t *) * old);
    for (int i = old - 1; i >= 0; i--) {
        bool was_filled = m->table[i] != nullptr;
        mapping_node_t **link = &m->table[i];
        while (mapping_node_t *node = *link) {
            if (!(svalue_to_int(&node->key) & static_cast<uint32_t>(old))) {
                link = &node->next;
                continue;
            }
            *link = node->next;
            mapping_node_t **upper = &m->table[i + old];
            if (!*upper && m->unfilled) m->unfilled--;
            node->next = *upper;
            *upper = node;
        }
        // Every node of this chain moved to the upper half, so the lower bucket is empty again.
        if (was_filled && !m->table[i]) m->unfilled++;
    }
    return 1;
}

// The node for an already shared key, or null. Only int 0 and floats can
// equal a key of another type; every other key matches a node of its own
// type with the same payload, which the chain walk tests inline.
static mapping_node_t *find_node(mapping_t *m, const svalue_t *key) {
    mapping_node_t *node = m->table[svalue_to_int(key) & m->table_size];
    if (key->type == T_INT && key->u.number != 0) {
        for (int32_t n = key->u.number; node; node = node->next)
            if (node->key.type == T_INT && node->key.u.number == n) return node;
        return nullptr;
    }
    if (key->type != T_INT && key->type != T_FLOAT) {
        for (; node; node = node->next)
            if (node->key.type == key->type && node->key.u.raw == key->u.raw) return node;
        return nullptr;
    }
    for (; node; node = node->next)
        if (msameval(&node->key, key)) return node;
    return nullptr;
}

// Looks up a key without altering it, unlike the inserting calls. A string that has no shared copy
// anywhere cannot be a key of a mapping, so a failed findstring ends the search.
mapping_node_t *node_find_in_mapping(mapping_t *m, const svalue_t *key) {
    if (key->type != T_STRING || key->subtype == STRING_SHARED) return find_node(m, key);
    char *shared = findstring(key->u.string);
    if (!shared) return nullptr;
    svalue_t twin = {T_STRING, STRING_SHARED, {0}};
    twin.u.string = shared;
    return find_node(m, &twin);
}

const svalue_t *find_in_mapping(mapping_t *m, const svalue_t *key) {
    mapping_node_t *node = node_find_in_mapping(m, key);
    // A missing key yields the address of const0u, which lets a caller tell it from a stored 0 by
    // comparing pointers, as match_path does.
    return node ? &node->value : &const0u;
}

const svalue_t *find_string_in_mapping(mapping_t *m, const char *text) {
    char *shared = findstring(text);
    if (!shared) return &const0u;
    svalue_t key = {T_STRING, STRING_SHARED, {0}};
    key.u.string = shared;
    mapping_node_t *node = find_node(m, &key);
    return node ? &node->value : &const0u;
}

// Links a new node for a key hashing to h at the head of its bucket,
// growing the table when the bucket was the last one allowed to fill. The
// caller fills key and value. The size limit is checked before anything
// changes.
static mapping_node_t *new_entry(mapping_t *m, uint32_t h) {
    if (static_cast<int64_t>(m->count) + 1 > max_mapping_size)
        error("Mapping exceeded maximum allowed size of %d.\n", max_mapping_size);
    mapping_node_t **bucket = &m->table[h & m->table_size];
    // The bucket being filled is charged to unfilled before the table grows. Growing moves the
    // table and widens the mask, so the bucket has to be computed again.
    if (!*bucket && m->unfilled && --m->unfilled == 0 && grow_map(m)) bucket = &m->table[h & m->table_size];
    mapping_node_t *node = new_node();
    node->next = *bucket;
    *bucket = node;
    // The node is now linked and counted with key and value unset, so callers fill them at once.
    // No search for a duplicate is made here; the caller must already know that the key is absent.
    m->count++;
    return node;
}

// Inserts copies of key (already shared) and value as a new entry.
static void insert_copy(mapping_t *m, const svalue_t *key, const svalue_t *value) {
    mapping_node_t *node = new_entry(m, svalue_to_int(key));
    assign_svalue_no_free(&node->key, key);
    assign_svalue_no_free(&node->value, value);
}

// Returns the value slot for key, adding an entry with value 0 if there is none. key is converted
// to a shared string in place and stays the caller's, since the node takes its own copy. With
// release set an old value is freed and zeroed, so the slot can be overwritten directly; without
// it the old value is still there and still owned by the slot. The slot stays valid when the table
// grows.
svalue_t *find_for_insert(mapping_t *m, svalue_t *key, int release) {
    share_key(key);
    if (mapping_node_t *node = find_node(m, key)) {
        if (release) {
            free_svalue(&node->value, "find_for_insert");
            node->value = const0u;
        }
        return &node->value;
    }
    mapping_node_t *node = new_entry(m, svalue_to_int(key));
    assign_svalue_no_free(&node->key, key);
    node->value = const0u;
    return &node->value;
}

void mapping_delete(mapping_t *m, svalue_t *key) {
    share_key(key);
    mapping_node_t **bucket = &m->table[svalue_to_int(key) & m->table_size];
    for (mapping_node_t **link = bucket; *link; link = &(*link)->next) {
        mapping_node_t *node = *link;
        if (!msameval(&node->key, key)) continue;
        *link = node->next;
        // Only the removal that empties the chain gives a bucket back; the table itself never
        // shrinks.
        if (!*bucket) m->unfilled++;
        m->count--;
        free_node(node);
        return;
    }
}

int remove_destructed_keys(mapping_t *m) {
    int removed = 0;
    for (int b = 0; b <= m->table_size; b++) {
        // Buckets that were empty beforehand are skipped, or the test after the chain walk would
        // count them into unfilled again.
        if (!m->table[b]) continue;
        for (mapping_node_t **link = &m->table[b]; *link;) {
            mapping_node_t *node = *link;
            if (node->key.type != T_OBJECT || !(node->key.u.ob->flags & O_DESTRUCTED)) {
                link = &node->next;
                continue;
            }
            *link = node->next;
            m->count--;
            free_node(node);
            removed++;
        }
        if (!m->table[b]) m->unfilled++;
    }
    return removed;
}

// Builds a mapping from alternating keys and values by moving them out of the slots. For a
// repeated key the last value wins and the first key stays: "a", 1, "a", 2 gives one entry with
// value 2, and the second "a" is released. An odd last element is left in place.
mapping_t *load_mapping_from_aggregate(svalue_t *values, int n) {
    owned_t<mapping_t, free_mapping> m(allocate_mapping(n / 2));
    for (int i = 0; i + 1 < n; i += 2) {
        svalue_t *key = &values[i], *value = &values[i + 1];
        share_key(key);
        if (mapping_node_t *node = find_node(m.ptr, key)) {
            free_svalue(&node->value, "load_mapping_from_aggregate");
            node->value = *value;
            free_svalue(key, "load_mapping_from_aggregate");
        } else {
            node = new_entry(m.ptr, svalue_to_int(key));
            node->key = *key;
            node->value = *value;
        }
        *key = const0;
        *value = const0;
    }
    return m.take();
}

// Calls fn for every node of m in listing order (buckets from the highest
// down, each chain from its head); fn may unlink the node it is given.
template <typename F>
static void for_each_node(mapping_t *m, F fn) {
    // fn must not insert into m, because growth would move nodes between buckets while the walk is
    // under way.
    for (int i = m->table_size; i >= 0; i--) {
        for (mapping_node_t *node = m->table[i], *next; node; node = next) {
            next = node->next;
            fn(node);
        }
    }
}

// Copies the larger mapping and merges the smaller into it, which keeps the number of lookups
// down. The values of b win either way: they overwrite when the copy came from a, and entries of a
// are added only where missing when it came from b. For example {1:10, 2:20} + {2:21} gives {1:10,
// 2:21}. Neither operand is released.
mapping_t *add_mapping(mapping_t *a, mapping_t *b) {
    if (a->count == 0) return copy_mapping(b);
    if (b->count == 0) return copy_mapping(a);
    bool from_a = a->count >= b->count;
    mapping_t *other = from_a ? b : a;
    owned_t<mapping_t, free_mapping> r(copy_mapping(from_a ? a : b));
    for_each_node(other, [&](mapping_node_t *node) {
        if (mapping_node_t *found = find_node(r.ptr, &node->key)) {
            if (from_a) assign_svalue(&found->value, &node->value);
        } else {
            insert_copy(r.ptr, &node->key, &node->value);
        }
    });
    return r.take();
}

void absorb_mapping(mapping_t *a, mapping_t *b) {
    // m += m changes nothing; assigning each value onto itself would
    // release it first.
    if (a == b) return;
    // The merge works directly on a, so entries already merged remain if a later insertion raises
    // the size error.
    for_each_node(b, [&](mapping_node_t *node) {
        if (mapping_node_t *found = find_node(a, &node->key))
            assign_svalue(&found->value, &node->value);
        else
            insert_copy(a, &node->key, &node->value);
    });
}

// Uses each value of a as a key into b and stores what it finds there; entries without a match are
// dropped. For example {1:"x", 2:"y"} composed with {"x":7} gives {1:7}. Without copy the work is
// done in a, which is returned with no reference added.
mapping_t *compose_mapping(mapping_t *a, mapping_t *b, int copy) {
    mapping_t *r = copy ? copy_mapping(a) : a;
    for (int i = 0; i <= r->table_size; i++) {
        mapping_node_t **link = &r->table[i];
        while (mapping_node_t *node = *link) {
            // The value is about to serve as a lookup key, and find_node matches strings only when
            // they are shared.
            share_key(&node->value);
            if (mapping_node_t *found = find_node(b, &node->value)) {
                // When b is the mapping being changed, an entry can find itself; assigning its
                // value onto itself would release it first.
                if (found != node) assign_svalue(&node->value, &found->value);
                link = &node->next;
                continue;
            }
            *link = node->next;
            if (!r->table[i]) r->unfilled++;
            r->count--;
            free_node(node);
        }
    }
    return r;
}

// Array of copies of each entry's key (or value) in listing order.
static array_t *mapping_listing(mapping_t *m, bool keys) {
    // The array is sized from count and then filled without a bounds check, so count must equal
    // the number of linked nodes. A count above the array maximum raises the array size error.
    array_t *a = allocate_empty_array(static_cast<int>(m->count < INT32_MAX ? m->count : INT32_MAX));
    int i = 0;
    for_each_node(m, [&](mapping_node_t *node) { assign_svalue_no_free(&a->item[i++], keys ? &node->key : &node->value); });
    return a;
}

// Keys and values are listed by the same walk, so element i of both arrays belongs to the same
// entry as long as the mapping is unchanged.
array_t *mapping_indices(mapping_t *m) { return mapping_listing(m, true); }
array_t *mapping_values(mapping_t *m) { return mapping_listing(m, false); }

void map_traverse(mapping_t *m, int (*fn)(mapping_t *, mapping_node_t *, void *), void *extra) {
    for (int i = m->table_size; i >= 0; i--) {
        for (mapping_node_t *node = m->table[i], *next; node; node = next) {
            next = node->next;
            // A nonzero result from fn ends the walk. fn may unlink its own node, since next is
            // already saved, but must not add entries to m.
            if (fn(m, node, extra)) return;
        }
    }
}

// Tries growing prefixes of path and keeps the last one present, so the longest match wins.
// "/a/b//c.c" is looked up as "/", "/a/", "/a/b/" and "/a/b/c.c"; runs of slashes collapse into
// one, and a trailing slash is dropped except in the root "/".
const svalue_t *match_path(mapping_t *m, const char *path) {
    const svalue_t *result = &const0u;
    std::string prefix;
    prefix.reserve(strlen(path));
    const char *p = path;
    auto try_prefix = [&]() {
        const svalue_t *v = find_string_in_mapping(m, prefix.c_str());
        if (v != &const0u) result = v;
    };
    if (*p == '/') {
        prefix += '/';
        while (*p == '/') p++;
        try_prefix();
    }
    while (*p) {
        while (*p && *p != '/') prefix += *p++;
        bool slash = *p == '/';
        while (*p == '/') p++;
        if (slash && *p) prefix += '/';
        try_prefix();
    }
    return result;
}

// Bucket of a grouping key in unique_mapping's temporary table: the payload
// word shifted without sign extension.
static uint32_t group_hash(const svalue_t *key) {
    // Int 0 and float 0.0 both hash to 0 here, as they must, because msameval treats them as
    // equal. Ints 32 to 47 all give 2.
    if (key->type == T_INT) return static_cast<uint32_t>(key->u.number) >> 4;
    if (key->type == T_FLOAT) return std::bit_cast<uint32_t>(key->u.real) >> 4;
    return static_cast<uint32_t>(static_cast<uint64_t>(key->u.raw) >> 4);
}

// Groups the elements of arr by keys[i] and maps each key to an array of its elements. Scanning
// from the end lists members in descending index order: elements a, b, c with keys 1, 2, 1 give
// {1:({c, a}), 2:({b})}. String keys are made shared in place, and elements whose key is T_INVALID
// are left out.
mapping_t *unique_mapping_groups(array_t *arr, svalue_t *keys) {
    struct group_t {
        const svalue_t *key;
        std::vector<int> members;
        group_t *next;
    };
    int n = arr->size;
    if (n == 0) return allocate_mapping(0);
    int buckets = MAP_MIN_BUCKETS;
    if (n > MAP_MIN_BUCKETS)
        while (buckets <= n) buckets <<= 1;
    std::vector<group_t *> table(buckets, nullptr);
    // A deque keeps its elements in place as it grows at the end, so the group pointers in the
    // table and chains stay valid.
    std::deque<group_t> groups;
    for (int i = n - 1; i >= 0; i--) {
        svalue_t *key = &keys[i];
        if (key->type == T_INVALID) continue;
        share_key(key);
        group_t **head = &table[group_hash(key) & (buckets - 1)];
        group_t *g = *head;
        while (g && !msameval(g->key, key)) g = g->next;
        if (!g) {
            g = &groups.emplace_back(group_t{key, {}, *head});
            *head = g;
        }
        g->members.push_back(i);
    }
    int size_hint = static_cast<int>(std::min<size_t>(2 * groups.size(), INT32_MAX));
    owned_t<mapping_t, free_mapping> m(allocate_mapping(size_hint));
    for (int b = buckets - 1; b >= 0; b--) {
        for (group_t *g = table[b]; g; g = g->next) {
            int size = static_cast<int>(g->members.size());
            owned_t<array_t, free_array> a(allocate_empty_array(size));
            for (int j = 0; j < size; j++) assign_svalue_no_free(&a.ptr->item[j], &arr->item[g->members[j]]);
            // The array is finished before the node is linked, so an allocation error cannot leave
            // an unset entry in m. No lookup is needed, since the groups already have distinct
            // keys.
            mapping_node_t *node = new_entry(m.ptr, svalue_to_int(g->key));
            assign_svalue_no_free(&node->key, g->key);
            node->value = svalue_t{T_ARRAY, 0, {0}};
            node->value.u.arr = a.take();
        }
    }
    return m.take();
}

svalue_t *insert_in_mapping(mapping_t *m, const char *text) {
    // This reference covers only the call; the node takes its own in find_for_insert. The returned
    // slot holds 0 with any old value released, so the builders below store into it directly.
    owned_t<char, free_string> shared(make_shared_string(text));
    svalue_t key = {T_STRING, STRING_SHARED, {0}};
    key.u.string = shared.ptr;
    return find_for_insert(m, &key, 1);
}

void add_mapping_pair(mapping_t *m, const char *key, int32_t n) { *insert_in_mapping(m, key) = make_int_svalue(n); }

void add_mapping_string(mapping_t *m, const char *key, const char *s) {
    svalue_t *slot = insert_in_mapping(m, key);
    *slot = {T_STRING, STRING_SHARED, {0}};
    slot->u.string = make_shared_string(s);
}

void add_mapping_shared_string(mapping_t *m, const char *key, char *s) {
    svalue_t *slot = insert_in_mapping(m, key);
    *slot = {T_STRING, STRING_SHARED, {0}};
    // Adds a reference for the mapping and leaves the caller's alone; s must already be a shared
    // string.
    slot->u.string = ref_string(s);
}

void add_mapping_malloced_string(mapping_t *m, const char *key, char *s) {
    svalue_t *slot = insert_in_mapping(m, key);
    *slot = {T_STRING, STRING_MALLOCED, {0}};
    // The mapping takes over the caller's reference to s, with no copy made and no count added.
    slot->u.string = s;
}

void add_mapping_object(mapping_t *m, const char *key, object_t *ob) {
    put_object(insert_in_mapping(m, key), ob, "add_mapping_object");
}

void add_mapping_array(mapping_t *m, const char *key, array_t *a) {
    svalue_t *slot = insert_in_mapping(m, key);
    // Counted only after insert_in_mapping has returned, so a size error raised there leaves the
    // array's count unchanged.
    a->ref++;
    *slot = {T_ARRAY, 0, {0}};
    slot->u.arr = a;
}
