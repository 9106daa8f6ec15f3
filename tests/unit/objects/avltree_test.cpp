// The AVL tree: search, replacement of equal keys, deletion, and the balance
// invariant after long random sequences of inserts and deletes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "objects/avltree.h"

namespace {

// Compares rather than subtracts, because the difference of two intptr_t values may not fit an
// int. For 3 against 5 it gives -1, for 5 against 3 it gives 1, and for equal keys 0.
int cmp_int(void *a, void *b) {
    intptr_t x = reinterpret_cast<intptr_t>(a), y = reinterpret_cast<intptr_t>(b);
    return x < y ? -1 : x > y;
}

// The number itself is the record pointer, with nothing behind it. The tests use keys from 1 up,
// since key(0) would be the null pointer that stands for a missing key.
void *key(intptr_t k) { return reinterpret_cast<void *>(k); }

// Height of the subtree, or -1000 when a balance field is wrong or the
// order is broken.
int checked_height(tree_t *t, intptr_t lo, intptr_t hi) {
    if (!t) return 0;
    intptr_t k = reinterpret_cast<intptr_t>(t->record);
    if (k <= lo || k >= hi) return -1000;
    // Each record narrows the open range for its subtrees, so a key is checked against all its
    // ancestors. The balance is right minus left: heights 1 and 2 need a balance of 1 and give
    // height 3. A failure below makes l or r negative and so travels up to the root.
    int l = checked_height(t->left, lo, k), r = checked_height(t->right, k, hi);
    if (l < 0 || r < 0 || r - l != t->balance || t->balance < -1 || t->balance > 1) return -1000;
    return std::max(l, r) + 1;
}

void free_tree(tree_t *t) {
    if (!t) return;
    free_tree(t->left);
    free_tree(t->right);
    free(t);
}

TEST(AvlTree, RandomInsertsAndDeletesKeepBalanceAndContents) {
    std::mt19937 rng(7);
    tree_t *root = nullptr;
    std::set<intptr_t> model;
    for (int step = 0; step < 20000; step++) {
        intptr_t k = 1 + intptr_t(rng() % 500);
        if (rng() % 3) {
            tree_add(&root, key(k), cmp_int, nullptr);
            model.insert(k);
        } else {
            void *got = tree_delete(&root, key(k), cmp_int);
            EXPECT_EQ(got, model.count(k) ? key(k) : nullptr);
            model.erase(k);
        }
        if (step % 97 == 0) {
            ASSERT_GE(checked_height(root, 0, 1000), 0) << "after step " << step;
        }
    }
    for (intptr_t k = 1; k <= 500; k++) EXPECT_EQ(tree_srch(root, cmp_int, key(k)), model.count(k) ? key(k) : nullptr);
    int h = checked_height(root, 0, 1000);
    ASSERT_GE(h, 0);
    EXPECT_LE(h, 13) << "an AVL tree of at most 500 keys is at most 13 levels high";
    free_tree(root);
}

TEST(AvlTree, AscendingInsertsStayLogarithmic) {
    tree_t *root = nullptr;
    for (intptr_t k = 1; k <= 1023; k++) tree_add(&root, key(k), cmp_int, nullptr);
    // 1023 is 2^10 - 1, so height 10 means a completely filled tree. Its 512 leaves are the odd
    // keys, which the next loop deletes.
    EXPECT_EQ(checked_height(root, 0, 2000), 10);
    for (intptr_t k = 1; k <= 1023; k += 2) EXPECT_EQ(tree_delete(&root, key(k), cmp_int), key(k));
    EXPECT_GE(checked_height(root, 0, 2000), 0);
    EXPECT_EQ(tree_delete(&root, key(1), cmp_int), nullptr);
    free_tree(root);
}

// Records compared by their first field only, so two distinct records can
// be equal keys.
struct rec_t {
    int k;
    int tag;
};
int cmp_rec(void *a, void *b) { return static_cast<rec_t *>(a)->k - static_cast<rec_t *>(b)->k; }
std::vector<int> released;
void note_release(void *r) { released.push_back(static_cast<rec_t *>(r)->tag); }

TEST(AvlTree, EqualKeyReplacesAndReleasesTheOldRecord) {
    rec_t a{5, 1}, b{5, 2}, c{3, 3};
    tree_t *root = nullptr;
    released.clear();
    tree_add(&root, &a, cmp_rec, note_release);
    tree_add(&root, &c, cmp_rec, note_release);
    // b equals a by key but is another record, so a is released with tag 1 and b takes its place.
    // c replaced nothing, so its tag 3 must not appear.
    tree_add(&root, &b, cmp_rec, note_release);
    EXPECT_EQ(released, std::vector<int>{1});
    rec_t probe{5, 0};
    EXPECT_EQ(tree_srch(root, cmp_rec, &probe), &b);
    free_tree(root);
}

}  // namespace
