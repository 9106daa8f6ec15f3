// LPC mappings: counted hash tables from values to values, with pooled
// nodes, doubling at 80% filled buckets, the mapping operators and the
// mapping efuns that need no call back into LPC.
#pragma once
#include <bit>
#include <cstdint>

#include "core/check.h"
#include "values/svalue.h"

struct array_t;
struct object_t;

struct mapping_node_t {
    mapping_node_t *next;
    svalue_t key;  // a string key is always shared
    svalue_t value;
};

struct mapping_t {
    uint32_t ref;
    mapping_node_t **table;  // table_size + 1 chain heads
    uint16_t table_size;     // bucket count - 1 (the index mask)
    uint16_t unfilled;       // buckets that may still become non-empty before doubling
    uint32_t count;          // entries
};

// Largest bucket count; a table this size no longer grows.
constexpr int MAP_MAX_BUCKETS = 32768;
// Bucket count of a small or empty mapping.
constexpr int MAP_MIN_BUCKETS = 8;
// Percentage of buckets that may fill before the table doubles.
constexpr int MAP_FILL_PERCENT = 80;
// Nodes per allocated node block.
constexpr int MAP_NODE_BLOCK = 256;

// Configured maximum mapping size (copied from the configuration at start-up).
extern int max_mapping_size;
// Statistics: live mappings, live nodes, bytes in headers, buckets and nodes.
extern int num_mappings;
extern int total_mapping_nodes;
extern int total_mapping_size;

// Bucket count for a mapping sized for n entries.
int mapping_buckets_for(int n);
// Hash of a key whose string (if any) is already shared.
inline uint32_t svalue_to_int(const svalue_t *key) {
    if (key->type == T_INT) return static_cast<uint32_t>(key->u.number >> 4);
    if (key->type == T_FLOAT) return static_cast<uint32_t>(std::bit_cast<int32_t>(key->u.real) >> 4);
    return static_cast<uint32_t>(static_cast<uint64_t>(key->u.raw) >> 4);
}
// Key equality: same type and payload; floats by value; the integer 0 and
// the floats 0.0 and -0.0 are one key.
bool msameval(const svalue_t *a, const svalue_t *b);

// Empty mapping sized for n entries, count 1.
mapping_t *allocate_mapping(int n);
// Releases every value and key (buckets high to low, chain order), the
// table and the header.
void dealloc_mapping(mapping_t *m);
// Drops one reference; at zero dealloc_mapping.
inline void free_mapping(mapping_t *m) {
    ORVEX_ASSERT(m->ref > 0);
    if (--m->ref == 0) dealloc_mapping(m);
}
// New mapping with copies of every entry (bucket order reversed), count 1.
mapping_t *copy_mapping(mapping_t *m);
// Doubles the table; returns 0 when it is already at its largest.
int grow_map(mapping_t *m);

// The node for key, or null. An unshared string key is looked up through
// its shared copy; a text without one is in no mapping.
mapping_node_t *node_find_in_mapping(mapping_t *m, const svalue_t *key);
// The value slot for key, or const0u when absent.
const svalue_t *find_in_mapping(mapping_t *m, const svalue_t *key);
// The value for a plain text key, or const0u; never creates the string.
const svalue_t *find_string_in_mapping(mapping_t *m, const char *text);
// The value slot for key, creating the entry (value the undefined zero)
// when absent; with `release` set an existing value is released first
// (the slot then holds a plain 0 to be overwritten). Raises the size error.
svalue_t *find_for_insert(mapping_t *m, svalue_t *key, int release);
// Removes key if present.
void mapping_delete(mapping_t *m, svalue_t *key);
// Removes every entry whose key is a destructed object (key and value
// released) and returns how many went.
int remove_destructed_keys(mapping_t *m);

// The mapping for ([ k: v, ... ]) from the n values at `values` (n/2
// pairs), count 1. Every slot is consumed and left holding 0, so the caller
// lowers the stack by n; on an error the slots not yet consumed still own
// their values and the partial mapping is released.
mapping_t *load_mapping_from_aggregate(svalue_t *values, int n);
// New mapping a + b (b's values win); the caller keeps both references.
mapping_t *add_mapping(mapping_t *a, mapping_t *b);
// a += b in place.
void absorb_mapping(mapping_t *a, mapping_t *b);
// a * b: with copy set, returns a new composed mapping (count 1); without
// it composes a in place and returns a.
mapping_t *compose_mapping(mapping_t *a, mapping_t *b, int copy);
// keys(m) and values(m) in listing order, count 1.
array_t *mapping_indices(mapping_t *m);
array_t *mapping_values(mapping_t *m);
// Calls fn(m, node, extra) in listing order until it returns nonzero.
void map_traverse(mapping_t *m, int (*fn)(mapping_t *, mapping_node_t *, void *), void *extra);
// Value for the longest prefix of path (by "/" components) that is a key,
// or const0u.
const svalue_t *match_path(mapping_t *m, const char *path);

// The mapping half of unique_mapping: maps each distinct keys[i] (T_INVALID:
// left out; strings are shared in place) to the array of the elements with
// that key, from the last occurrence to the first. Count 1; on the size
// error nothing is left allocated.
mapping_t *unique_mapping_groups(array_t *arr, svalue_t *keys);

// Driver-side building with string keys: the value slot for the shared key
// text, created as undefined when absent, an existing value released.
svalue_t *insert_in_mapping(mapping_t *m, const char *text);
void add_mapping_pair(mapping_t *m, const char *key, int32_t n);
void add_mapping_string(mapping_t *m, const char *key, const char *s);
void add_mapping_shared_string(mapping_t *m, const char *key, char *s);
// Takes over the caller's reference to malloced string s.
void add_mapping_malloced_string(mapping_t *m, const char *key, char *s);
void add_mapping_object(mapping_t *m, const char *key, object_t *ob);
void add_mapping_array(mapping_t *m, const char *key, array_t *a);
