// Parse-tree nodes built by the parser for function bodies and variable
// initialisers, with their block allocator; the generator turns a tree into
// byte code and the nodes of a function are released together.
#pragma once
#include <cstdint>

// Node kinds; the generator's dispatch and the tree rewrites switch on these.
enum node_kind_t : uint16_t {
    NODE_RETURN = 0,
    NODE_TWO_VALUES = 1,
    NODE_OPCODE = 2,
    NODE_OPCODE_1 = 3,
    NODE_OPCODE_2 = 4,
    NODE_UNARY_OP = 5,
    NODE_UNARY_OP_1 = 6,
    NODE_BINARY_OP = 7,
    NODE_TERNARY_OP = 9,    // l: first operand, r: a NODE_TWO_VALUES of the other two; v: opcode
    NODE_CONTROL_JUMP = 11,
    NODE_LOOP = 12,
    NODE_CALL_1 = 13,
    NODE_CALL_2 = 14,
    NODE_CALL_INHERITED = 15,
    NODE_LAND_LOR = 16,
    NODE_FOREACH = 17,
    NODE_LVALUE_EFUN = 18,
    NODE_SWITCH_RANGES = 19,
    NODE_SWITCH_STRINGS = 20,
    NODE_SWITCH_DIRECT = 21,
    NODE_SWITCH_NUMBERS = 22,
    NODE_CASE_NUMBER = 23,
    NODE_CASE_STRING = 24,
    NODE_DEFAULT = 25,
    NODE_IF = 26,
    NODE_BRANCH_LINK = 27,
    NODE_PARAMETER = 28,
    NODE_PARAMETER_LVALUE = 29,
    NODE_EFUN = 30,
    NODE_ANON_FUNC = 31,
    NODE_REAL = 32,
    NODE_NUMBER = 33,
    NODE_STRING = 34,
    NODE_FUNCTION_CONSTRUCTOR = 35,
    NODE_CATCH = 36,
    NODE_TIME_EXPRESSION = 37,
};

// Which list a NODE_CONTROL_JUMP joins.
enum : int32_t { CJ_BREAK = 0, CJ_CONTINUE = 1, CJ_BREAK_SWITCH = 2 };

// Loop subkinds (NODE_LOOP, field type).
enum : uint8_t { LOOP_DO_WHILE = 0, LOOP_WHILE = 1, LOOP_FOREACH = 2 };

struct parse_node_t;

union node_value_u {
    int32_t number;
    float real;
    parse_node_t *expr;
};

struct parse_node_t {
    uint16_t kind;
    uint16_t line;  // absolute line, 0 when the node carries none
    uint8_t type;   // compile-time type of the value
    node_value_u v;
    node_value_u l;
    node_value_u r;
};

// Number of nodes in one allocation block.
constexpr int NODES_PER_BLOCK = 256;

// Absolute line stamped on new nodes (kept by the parser).
extern int current_tree_line;

// A node of this function's tree, stamped with the current line.
parse_node_t *new_node();
parse_node_t *new_node_no_line();
parse_node_t *make_branched_node(uint16_t kind, uint8_t type, parse_node_t *l, parse_node_t *r);
// Releases all nodes of the function just generated (they are reused).
void free_tree();
// Gives all node blocks back to the heap (end of compilation).
void release_tree();
