// AVL insertion and deletion with single and double rotations. The recursive
// helpers return whether the height of the subtree they changed grew
// (insertion) or shrank (deletion).
#include "objects/avltree.h"

#include <cstdlib>

#include "core/xalloc.h"

// Searching walks down in a loop, while insertion and deletion recurse on the address of the link
// holding each subtree, so a rotation can replace a subtree's root by writing that link. On the
// way back up, each level learns whether its child's height changed, adjusts its own balance and
// rotates when one side is two levels higher. A false result stops the adjusting, since nothing
// above is affected.
void *tree_srch(tree_t *root, tree_cmp_fn cmp, void *key) {
    while (root) {
        int c = cmp(key, root->record);
        if (c == 0) return root->record;
        root = c < 0 ? root->left : root->right;
    }
    return nullptr;
}

// The right child's left subtree lies between the two nodes in order, so it moves under the old
// root. The right child must exist, and the caller sets the balances.
static void rotate_left(tree_t **p) {
    tree_t *r = (*p)->right;
    (*p)->right = r->left;
    r->left = *p;
    *p = r;
}

static void rotate_right(tree_t **p) {
    tree_t *l = (*p)->left;
    (*p)->left = l->right;
    l->right = *p;
    *p = l;
}

// Restores balance at *p after its left subtree became two levels higher
// than the right. Returns true when the subtree's height dropped by one.
static bool fix_left_heavy(tree_t **p) {
    tree_t *n = *p, *l = n->left;
    // A left child with balance 0 occurs only after a deletion; the rotation then keeps the height
    // and leaves balances -1 and 1.
    if (l->balance <= 0) {
        bool shrinks = l->balance < 0;
        rotate_right(p);
        if (shrinks) {
            n->balance = 0;
            l->balance = 0;
        } else {
            n->balance = -1;
            l->balance = 1;
        }
        return shrinks;
    }
    // The left child leans right, so its right child is lifted above both. If lr was at -1, n
    // receives its shorter right subtree and ends at 1, while l ends at 0.
    tree_t *lr = l->right;
    rotate_left(&n->left);
    rotate_right(p);
    n->balance = lr->balance < 0 ? 1 : 0;
    l->balance = lr->balance > 0 ? -1 : 0;
    lr->balance = 0;
    return true;
}

// Mirror image of fix_left_heavy. The old n->balance is not read, so it may be 2 from an insertion
// or still 1 from a deletion.
static bool fix_right_heavy(tree_t **p) {
    tree_t *n = *p, *r = n->right;
    if (r->balance >= 0) {
        bool shrinks = r->balance > 0;
        rotate_left(p);
        if (shrinks) {
            n->balance = 0;
            r->balance = 0;
        } else {
            n->balance = 1;
            r->balance = -1;
        }
        return shrinks;
    }
    tree_t *rl = r->left;
    rotate_right(&n->right);
    rotate_left(p);
    n->balance = rl->balance > 0 ? -1 : 0;
    r->balance = rl->balance < 0 ? 1 : 0;
    rl->balance = 0;
    return true;
}

static bool add_node(tree_t **p, void *record, tree_cmp_fn cmp, tree_release_fn release) {
    tree_t *n = *p;
    if (!n) {
        n = static_cast<tree_t *>(xalloc(sizeof(tree_t)));
        n->left = n->right = nullptr;
        n->balance = 0;
        n->record = record;
        *p = n;
        return true;
    }
    int c = cmp(record, n->record);
    if (c == 0) {
        if (release) release(n->record);
        n->record = record;
        return false;
    }
    if (c < 0) {
        if (!add_node(&n->left, record, cmp, release)) return false;
        // Going from 1 to 0 fills the shorter side and keeps the height; from 0 to -1 the subtree
        // grew; at -2 a rotation restores the height from before the insertion.
        if (--n->balance == 0) return false;
        if (n->balance == -1) return true;
        fix_left_heavy(p);
        return false;
    }
    if (!add_node(&n->right, record, cmp, release)) return false;
    if (++n->balance == 0) return false;
    if (n->balance == 1) return true;
    fix_right_heavy(p);
    return false;
}

void tree_add(tree_t **root, void *record, tree_cmp_fn cmp, tree_release_fn release) {
    add_node(root, record, cmp, release);
}

// Height bookkeeping after the left subtree of *p shrank; returns true when
// *p shrank too.
static bool left_shrunk(tree_t **p) {
    tree_t *n = *p;
    if (n->balance == -1) {
        n->balance = 0;
        return true;
    }
    if (n->balance == 0) {
        n->balance = 1;
        return false;
    }
    return fix_right_heavy(p);
}

static bool right_shrunk(tree_t **p) {
    tree_t *n = *p;
    if (n->balance == 1) {
        n->balance = 0;
        return true;
    }
    if (n->balance == 0) {
        n->balance = -1;
        return false;
    }
    return fix_left_heavy(p);
}

// Unlinks the leftmost node of the subtree *p into *out.
static bool remove_leftmost(tree_t **p, tree_t **out) {
    tree_t *n = *p;
    if (!n->left) {
        *out = n;
        *p = n->right;
        return true;
    }
    return remove_leftmost(&n->left, out) && left_shrunk(p);
}

static bool delete_node(tree_t **p, void *key, tree_cmp_fn cmp, void **found) {
    tree_t *n = *p;
    if (!n) return false;
    int c = cmp(key, n->record);
    if (c < 0) return delete_node(&n->left, key, cmp, found) && left_shrunk(p);
    if (c > 0) return delete_node(&n->right, key, cmp, found) && right_shrunk(p);
    *found = n->record;
    if (!n->left || !n->right) {
        *p = n->left ? n->left : n->right;
        free(n);
        return true;
    }
    tree_t *succ;
    // The removal may rotate or empty the right subtree, so n->right is copied only afterwards.
    // The successor takes n's old balance, which right_shrunk then corrects through *p.
    bool shrank = remove_leftmost(&n->right, &succ);
    succ->left = n->left;
    succ->right = n->right;
    succ->balance = n->balance;
    *p = succ;
    free(n);
    return shrank && right_shrunk(p);
}

void *tree_delete(tree_t **root, void *key, tree_cmp_fn cmp) {
    void *found = nullptr;
    delete_node(root, key, cmp, &found);
    return found;
}
