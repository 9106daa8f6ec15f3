// A height-balanced (AVL) binary search tree of record pointers, ordered by
// a caller-supplied comparison. The uid table is its one user; nodes are
// driver records from xalloc.
#pragma once

struct tree_t {
    tree_t *left;
    tree_t *right;
    int balance;  // height(right) - height(left): -1, 0 or +1
    void *record;
};

// Orders two records: negative, zero or positive like strcmp.
typedef int (*tree_cmp_fn)(void *a, void *b);
// Hands over a record displaced by an equal one.
typedef void (*tree_release_fn)(void *record);

// The record equal to `key` under `cmp`, or null.
void *tree_srch(tree_t *root, tree_cmp_fn cmp, void *key);
// Inserts `record`. When an equal record is present, it is given to
// `release` (when not null) and `record` takes its place.
void tree_add(tree_t **root, void *record, tree_cmp_fn cmp, tree_release_fn release);
// Removes the record equal to `key` and returns it, or null when absent.
// The node is freed; the record itself stays the caller's.
void *tree_delete(tree_t **root, void *key, tree_cmp_fn cmp);
