// Internals shared by the parts of the hand-written parser: the token
// look-ahead, the loop context bits, type checking helpers and the node
// builders used by declarations, statements and expressions.
#pragma once
#include <cstdint>
#include <string>

#include "compiler/trees.h"

// Parses one file; returns when the input ends or the parse is abandoned.
void yyparse();

// One token read from the lexer with its semantic value.
struct token_t {
    int token;
    int32_t number;
    float real;
    char *string;                   // scratch text (identifiers, literals)
    struct ident_hash_elem_t *ihe;  // defined names
    int line;                       // absolute line when it was read
};

// Parser nesting limit (the depth at which "parser stack overflow" stops the parse).
constexpr int MAX_PARSE_DEPTH = 600;

// Loop context bits.
enum : int {
    LOOP_CONTEXT = 0x01,
    SWITCH_CONTEXT = 0x02,
    SWITCH_STRINGS = 0x04,
    SWITCH_NUMBERS = 0x08,
    SWITCH_DEFAULT = 0x10,
    SWITCH_RANGES = 0x20,
    FOREACH_CONTEXT = 0x40,
    SPECIAL_CONTEXT = 0x80,
};

// An argument list under construction: cells of kind NODE_TWO_VALUES with
// l the argument, r the next cell and v.number 1 for an expanded "..." one.
struct arg_list_t {
    parse_node_t *head;
    parse_node_t *tail;
    int count;
    bool expanded;
};

// An open (: ... :) functional or anonymous function.
enum : int { FPC_FUNCTIONAL = 1, FPC_ANONYMOUS = 2 };
constexpr int MAX_FP_NESTING = 64;
struct fp_context_t {
    int kind;
    int max_param;      // highest $N (functionals)
    bool uses_program;  // references globals or functions of the program
    // Inside a $(...) of this functional: the expression belongs to the
    // context that makes the functional.
    bool suspended;
    arg_list_t values;  // the $(...) expressions, in order
    parse_node_t *parameters;  // its $N nodes, chained through l.expr
};

// Parser state shared between the grammar files.
struct parser_state_t {
    token_t look[3];
    int num_look;
    int depth;
    bool abandoned;        // stack overflow, missing inherit or end of parse
    int context;           // loop context bits
    int current_type;      // type of the declaration being parsed
    int function_params;   // number of parameters of the current function
    // Open functionals and anonymous functions, innermost last.
    fp_context_t fpc[MAX_FP_NESTING];
    int fpc_depth;
};
extern parser_state_t ps;

// Token access.
bool peek_is_eof();
// Closes the lexer's context of a (: ... :) functional.
void close_functional_context();
token_t &peek(int n = 0);
token_t next_token();
bool accept(int token);
void expect(int token);
// Reports "syntax error" (once until the next successful match) and raises
// the internal syntax-error unwinding to the nearest recovery point.
[[noreturn]] void syntax_error();
// Raised to abandon the whole parse.
struct parse_abandoned_t {};
// Nested-construct guard; reports "parser stack overflow" beyond the limit.
struct depth_guard_t {
    depth_guard_t();
    ~depth_guard_t();
};
// The links of a suffix chain (x[i]->m[j]...) that the parser reads in a
// loop: each nests the tree one level deeper and counts against the same
// limit until the chain ends.
struct chain_guard_t {
    int links = 0;
    void add_link();
    ~chain_guard_t();
};

// Type helpers.
bool compatible_types(int t1, int t2);
bool compatible_types2(int t1, int t2);
std::string ctype_name(int type);
std::string type_pair(int t1, int t2);
void type_error_msg(const char *message, int type);
// True when exact_types is on (type checking in force).
bool checking();

// The functional or anonymous function whose code is being parsed (the
// innermost one that is not suspended by a $(...)), or null.
fp_context_t *current_fp_context();
// The code being parsed references globals or functions of the program.
void mark_uses_program();

// Expressions (grammar_expr.cpp).
parse_node_t *parse_expression();
parse_node_t *parse_comma_expression();
// Is the token the start of a basic type (BASIC_TYPE or `class NAME`)?
bool at_basic_type();
// Parses basic-type optional-star; returns the type.
int parse_basic_type();
int parse_optional_star(int type);
// Binary operators by precedence level (1 lowest: "||", then "&&", "|",
// ...); 0 for other tokens. Case label constants use the levels from "|" on.
int binary_level(const token_t &t, int *op);
constexpr int FIRST_CASE_LEVEL = 3;
// Case label constants.
parse_node_t *parse_case_value(bool *is_string);


// Set on an efun node's instruction when the efun returns no value but its
// value is used (a const0 follows the call).
constexpr int32_t EFUN_VOID_USED = 0x400;

// A primary with its index, member and call suffixes (an lvalue candidate).
parse_node_t *parse_postfix_value();
// `function (parameters) block` in an expression (grammar.cpp).
parse_node_t *parse_anonymous_function();
// Builds a checked efun call of prototype `efun` (index into predefs).
parse_node_t *make_efun_call_checked(int efun, arg_list_t &args);
int efun_index_of(const char *name);

// Node builders.
parse_node_t *make_number(int32_t n);
parse_node_t *make_real(float f);
parse_node_t *make_string_node(const char *text);
parse_node_t *make_opcode_1(int op, int byte, int type);
parse_node_t *make_unary(int op, parse_node_t *r, int type);
parse_node_t *make_binary(int op, parse_node_t *l, parse_node_t *r, int type);
parse_node_t *make_two_values(parse_node_t *l, parse_node_t *r);
// `if` and "?:": cond, then the one part or the other.
parse_node_t *make_if(parse_node_t *cond, parse_node_t *then_part, parse_node_t *else_part, int type);
parse_node_t *make_efun_call(int efun_token, parse_node_t *args, int num_args, int type);
// Turns an rvalue node into its lvalue form; reports errors.
parse_node_t *make_lvalue(parse_node_t *node, int assign_op);
parse_node_t *make_assignment(parse_node_t *lhs, int op, parse_node_t *rhs);
// Statement-value rewrite and loop test rewrite.
parse_node_t *insert_pop_value(parse_node_t *node);
parse_node_t *optimize_loop_test(parse_node_t *node);
// Whether an expression's value is a constant zero / non-zero.
bool is_const_zero(const parse_node_t *n);

// Statements and declarations (grammar.cpp).
parse_node_t *parse_block(bool function_body);
