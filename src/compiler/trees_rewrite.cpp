// Tree rewrites applied while the parser builds a tree: dropping the value
// of an expression used as a statement, and the special loop tests.
#include "bytecode/opcodes.h"
#include "compiler/compiler.h"
#include "compiler/grammar.h"

#include <vector>

namespace {

// The pop node takes no line of its own, so its line stays 0; the wrapped expression keeps the
// line it was built with.
parse_node_t *with_pop(parse_node_t *node) {
    parse_node_t *n = new_node_no_line();
    n->kind = NODE_UNARY_OP;
    n->v.number = F_POP;
    n->r.expr = node;
    return n;
}

// The loop test `op` of local `local` against a local index or a number.
parse_node_t *make_loop_cond(int op, const parse_node_t *local, int32_t operand) {
    parse_node_t *n = new_node();
    n->kind = NODE_OPCODE_2;
    n->v.number = op;
    // Both operands are stored as plain numbers, not child nodes. Whether r is a local index or a
    // literal is told only by the opcode.
    n->l.number = local->l.number;
    n->r.number = operand;
    return n;
}

bool is_comparison(int op) {
    switch (op) {
    case F_EQ: case F_NE: case F_LT: case F_LE: case F_GT: case F_GE: return true;
    }
    return false;
}

// Operators whose value alone is dropped: only their operands' side effects
// remain.
bool drops_to_operands(const parse_node_t *node) {
    // The null check lets the spine walk test a left operand without looking first.
    if (!node || node->kind != NODE_BINARY_OP) return false;
    if (is_comparison(node->v.number)) return true;
    switch (node->v.number) {
    case F_INDEX: case F_RINDEX: case F_ADD: case F_SUBTRACT: case F_MULTIPLY: case F_DIVIDE:
    case F_MOD: case F_AND: case F_OR: case F_XOR: case F_LSH: case F_RSH: case F_NE_RANGE: case F_RE_RANGE:
        return true;
    }
    return false;
}

// The operands of a dropped operator (already warned about), in order. A
// left-associative chain (a + b + c ...) nests once per operator, so its
// left spine is walked in a loop.
parse_node_t *drop_operator_chain(parse_node_t *node) {
    // The spine runs from the outermost operator to the innermost. For (f() + g()) + h() it holds
    // the outer add, then the inner one.
    std::vector<parse_node_t *> spine{node};
    while (drops_to_operands(spine.back()->l.expr)) {
        parse_node_t *left = spine.back()->l.expr;
        // The head of the chain got its warning in insert_pop_value, so only the deeper
        // comparisons are reported here.
        if (is_comparison(left->v.number)) yywarn("Value of conditional expression is unused");
        spine.push_back(left);
    }
    // Evaluation order is kept by starting at the innermost left operand and adding right operands
    // outwards: f(), g(), h() in the example. An operand without side effects gives null here.
    parse_node_t *code = insert_pop_value(spine.back()->l.expr);
    for (size_t i = spine.size(); i-- > 0;) code = make_two_values(code, insert_pop_value(spine[i]->r.expr));
    return code;
}

}  // namespace

// Rewrites the tree so that it leaves no value behind. Nodes are often changed in place, and null
// means nothing is left to evaluate, so the caller must store the result in place of the old
// pointer.
parse_node_t *insert_pop_value(parse_node_t *node) {
    if (!node) return nullptr;
    switch (node->kind) {
    case NODE_EFUN:
        // The flag shares v.number with the rest of the efun's data. Clearing it drops the value
        // without a pop; a second pass over the same node would add one.
        if (node->v.number & EFUN_VOID_USED) {
            node->v.number &= ~EFUN_VOID_USED;
            return node;
        }
        return with_pop(node);
    case NODE_CALL_1:
        if (node->v.number == F_AGGREGATE || node->v.number == F_AGGREGATE_ASSOC) {
            parse_node_t *code = nullptr;
            // The elements are linked through r, each with its expression in l. They are still
            // evaluated in order, but no aggregate is built.
            for (parse_node_t *c = node->r.expr; c; c = c->r.expr)
                code = make_two_values(code, insert_pop_value(c->l.expr));
            return code;
        }
        return with_pop(node);
    case NODE_BINARY_OP:
        switch (node->v.number) {
        case F_EQ: case F_NE: case F_LT: case F_LE: case F_GT: case F_GE:
            yywarn("Value of conditional expression is unused");
            [[fallthrough]];
        case F_INDEX: case F_RINDEX: case F_ADD: case F_SUBTRACT: case F_MULTIPLY: case F_DIVIDE:
        case F_MOD: case F_AND: case F_OR: case F_XOR: case F_LSH: case F_RSH: case F_NE_RANGE: case F_RE_RANGE:
            return drop_operator_chain(node);
        case F_ASSIGN: {
            parse_node_t *target = node->r.expr;
            if (target->kind == NODE_OPCODE_1 && target->v.number == F_LOCAL_LVALUE) {
                node->kind = NODE_UNARY_OP_1;
                node->v.number = F_VOID_ASSIGN_LOCAL;
                // The value must move to r before the next line, because l is a union and storing
                // the local's index overwrites the pointer.
                node->r.expr = node->l.expr;
                node->l.number = target->l.number;
                return node;
            }
            node->v.number = F_VOID_ASSIGN;
            return node;
        }
        // Only this compound assignment has a void form here; the other binary operators left over
        // keep their opcode and get a pop.
        case F_ADD_EQ: node->v.number = F_VOID_ADD_EQ; return node;
        }
        return with_pop(node);
    case NODE_TERNARY_OP:
        switch (node->v.number) {
        case F_NN_RANGE: case F_RN_RANGE: case F_RR_RANGE: case F_NR_RANGE:
            return make_two_values(insert_pop_value(node->l.expr),
                                   make_two_values(insert_pop_value(node->r.expr->l.expr),
                                                   insert_pop_value(node->r.expr->r.expr)));
        }
        return with_pop(node);
    case NODE_TWO_VALUES:
        // Only the right side is rewritten; if it vanishes, the left side stands alone, unchanged.
        node->r.expr = insert_pop_value(node->r.expr);
        if (!node->r.expr) return node->l.expr;
        return node;
    case NODE_UNARY_OP:
        switch (node->v.number) {
        case F_NOT: case F_NEGATE: case F_COMPL: return insert_pop_value(node->r.expr);
        // The prefix and postfix forms differ only in the value they yield, so once that is
        // dropped one opcode serves both.
        case F_PRE_INC: case F_POST_INC: node->v.number = F_INC; return node;
        case F_PRE_DEC: case F_POST_DEC: node->v.number = F_DEC; return node;
        }
        return with_pop(node);
    case NODE_UNARY_OP_1:
        if (node->v.number == F_MEMBER) return insert_pop_value(node->r.expr);
        // This node is already in its void form, so passing it again must not add a pop.
        if (node->v.number == F_VOID_ASSIGN_LOCAL) return node;
        return with_pop(node);
    case NODE_OPCODE_1:
        if (node->v.number == F_LOCAL || node->v.number == F_GLOBAL) return nullptr;
        return with_pop(node);
    case NODE_PARAMETER:
    case NODE_NUMBER:
    case NODE_REAL:
    case NODE_STRING:
    case NODE_ANON_FUNC: return nullptr;
    // Only the evaluation of the bound values remains.
    case NODE_FUNCTION_CONSTRUCTOR: return insert_pop_value(node->l.expr);
    // The condition is in v, the two branches in l and r. While a branch remains, the condition's
    // value is still needed and is not dropped.
    case NODE_IF:
        node->l.expr = insert_pop_value(node->l.expr);
        node->r.expr = insert_pop_value(node->r.expr);
        // Without branches only the condition's side effects remain.
        if (!node->l.expr && !node->r.expr) return insert_pop_value(node->v.expr);
        // After this step a returned NODE_IF has a non-null l, and only r may be missing.
        if (!node->l.expr) {
            // if (c) ; else x  ==  if (!c) x
            node->v.expr = make_unary(F_NOT, node->v.expr, CT_INT);
            node->l.expr = node->r.expr;
            node->r.expr = nullptr;
        }
        return node;
    }
    return with_pop(node);
}

// Replaces common loop tests with single opcodes; any other test, or null, comes back unchanged.
parse_node_t *optimize_loop_test(parse_node_t *node) {
    if (!node) return node;
    if (node->kind == NODE_BINARY_OP && node->v.number == F_LT) {
        parse_node_t *l = node->l.expr, *r = node->r.expr;
        // Only a local on the left of F_LT qualifies. With i as local 2, i < 10 becomes
        // F_LOOP_COND_NUMBER with l = 2 and r = 10.
        if (l->kind == NODE_OPCODE_1 && l->v.number == F_LOCAL) {
            if (r->kind == NODE_OPCODE_1 && r->v.number == F_LOCAL) return make_loop_cond(F_LOOP_COND_LOCAL, l, r->l.number);
            if (r->kind == NODE_NUMBER) return make_loop_cond(F_LOOP_COND_NUMBER, l, r->v.number);
        }
    }
    // Matches a test such as n-- on a local. The prefix form yields a different value, so it is
    // not folded.
    if (node->kind == NODE_UNARY_OP && node->v.number == F_POST_DEC && node->r.expr->kind == NODE_OPCODE_1 &&
        node->r.expr->v.number == F_LOCAL_LVALUE) {
        return make_opcode_1(F_WHILE_DEC, node->r.expr->l.number, CT_INT);
    }
    return node;
}
