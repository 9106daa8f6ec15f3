// Block allocation of parse-tree nodes: blocks of 256 nodes are handed out in
// order, taken back all at once after each function, reused for the next one
// and returned to the heap at the end of the compilation.
#include "compiler/trees.h"

#include <cstdlib>
#include <cstring>

#include "core/xalloc.h"

int current_tree_line;

namespace {

struct node_block_t {
    node_block_t *next;
    parse_node_t nodes[NODES_PER_BLOCK];
};

// Blocks in use, newest first; the newest is filled up to `next_free`.
node_block_t *used_blocks = nullptr;
node_block_t *free_blocks = nullptr;
int next_free = NODES_PER_BLOCK;

}  // namespace

parse_node_t *new_node_no_line() {
    if (next_free == NODES_PER_BLOCK) {
        node_block_t *block = free_blocks;
        if (block) free_blocks = block->next;
        else block = static_cast<node_block_t *>(xalloc(sizeof(node_block_t)));
        block->next = used_blocks;
        used_blocks = block;
        next_free = 0;
    }
    parse_node_t *node = &used_blocks->nodes[next_free++];
    memset(node, 0, sizeof *node);
    return node;
}

parse_node_t *new_node() {
    parse_node_t *node = new_node_no_line();
    node->line = static_cast<uint16_t>(current_tree_line);
    return node;
}

parse_node_t *make_branched_node(uint16_t kind, uint8_t type, parse_node_t *l, parse_node_t *r) {
    parse_node_t *node = new_node();
    node->kind = kind;
    node->type = type;
    node->l.expr = l;
    node->r.expr = r;
    return node;
}

void free_tree() {
    while (used_blocks) {
        node_block_t *next = used_blocks->next;
        used_blocks->next = free_blocks;
        free_blocks = used_blocks;
        used_blocks = next;
    }
    next_free = NODES_PER_BLOCK;
}

void release_tree() {
    free_tree();
    while (free_blocks) {
        node_block_t *next = free_blocks->next;
        free(free_blocks);
        free_blocks = next;
    }
}
