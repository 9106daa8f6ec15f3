// The expression half of the parser: operator precedence, primaries, calls,
// literals, function pointers and their type checks and constant folding.
// Statements and declarations are in grammar.cpp.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bytecode/instrs.h"
#include "bytecode/opcodes.h"
#include "compiler/compiler.h"
#include "compiler/grammar.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/scratchpad.h"
#include "values/lpc_int.h"
#include "values/stralloc.h"

namespace {

// Both kinds of name token count, because an identifier the table already knows arrives as
// L_DEFINED_NAME and carries an entry in `ihe`, while an unknown one arrives as L_IDENTIFIER with
// just its text.
bool is_name(int token) { return token == L_IDENTIFIER || token == L_DEFINED_NAME; }

// The text of a name token; identifiers keep their scratch text.
const char *name_text(const token_t &t) { return t.token == L_DEFINED_NAME ? t.ihe->name : t.string; }

// Reads a name token (identifier or defined name) and returns its text,
// copied into `out`.
std::string read_name() {
    // The token is copied before next_token() moves on, so its fields can still be read once the
    // parser has advanced.
    token_t t = peek();
    if (!is_name(t.token)) syntax_error();
    next_token();
    // The std::string takes its own copy here, which is what makes it possible to give the scratch
    // text back on the next line. Swapping the two would read freed text.
    std::string s = name_text(t);
    if (t.token == L_IDENTIFIER) scratch_free(t.string);
    return s;
}

// Drops the bits outside CT_TYPE_MASK, so two types that differ just in those bits compare as
// equal in the operator checks.
int base_of(int t) { return t & CT_TYPE_MASK; }

// These three tests decide whether folding is possible. They look at the node kind and not at the
// type, since a literal 0 has type CT_MIXED and a non-constant expression can be CT_INT as well.
bool is_number(const parse_node_t *n) { return n->kind == NODE_NUMBER; }
bool is_real(const parse_node_t *n) { return n->kind == NODE_REAL; }
bool is_string_const(const parse_node_t *n) { return n->kind == NODE_STRING; }


// A boolean-valued expression, for the bitwise-operation warning.
bool is_boolean(const parse_node_t *n) {
    // `&&` and `||` are absent from this switch because build_logical changes their kind to
    // NODE_LAND_LOR. A comparison such as `x == 0` has become an F_NOT node by now and is caught
    // by the next test.
    if (n->kind == NODE_BINARY_OP)
        switch (n->v.number) {
        case F_EQ: case F_NE: case F_LT: case F_LE: case F_GT: case F_GE: return true;
        }
    if (n->kind == NODE_UNARY_OP && n->v.number == F_NOT) return true;
    if (n->kind == NODE_LAND_LOR) return true;
    return false;
}

// Spells an opcode the way it is written in source, for error messages. Opcodes outside the list
// give "?", so an operator that starts using these messages needs its own case here.
const char *op_name(int op) {
    switch (op) {
    case F_OR: return "|";
    case F_XOR: return "^";
    case F_AND: return "&";
    case F_MOD: return "%";
    case F_LSH: return "<<";
    case F_RSH: return ">>";
    case F_LT: return "<";
    case F_LE: return "<=";
    case F_GT: return ">";
    case F_GE: return ">=";
    }
    return "?";
}

void report(const std::string &s) { yyerror(s.c_str()); }
void warn(const std::string &s) { yywarn(s.c_str()); }

// An int-or-mixed check for bitwise, shift and modulo operands.
void check_int_operand(parse_node_t *n, int op, bool left) {
    // Reports a bad operand but changes nothing; the caller builds its node in any case, so one
    // compilation can show several errors. CT_MIXED passes, which also lets a literal 0 through.
    if (!checking()) return;
    int t = base_of(n->type);
    if (t == CT_INT || t == CT_MIXED) return;
    std::string msg = std::string(left ? "Bad left argument to '" : "Bad right argument to '") + op_name(op) + "' ";
    type_error_msg(msg.c_str(), n->type);
}

// Computes an integer operation at compile time and returns the result as a literal node, for
// example 6 & 3 gives a node holding 2. Arithmetic and shifts go through the lpc_ helpers instead
// of raw C++ operators. The callers reject a zero divisor before they come here with F_DIVIDE or
// F_MOD. Other opcodes give null.
parse_node_t *fold_int(int op, int32_t a, int32_t b) {
    switch (op) {
    case F_ADD: return make_number(lpc_add(a, b));
    case F_SUBTRACT: return make_number(lpc_sub(a, b));
    case F_MULTIPLY: return make_number(lpc_mul(a, b));
    case F_DIVIDE: return make_number(lpc_div(a, b));
    case F_MOD: return make_number(lpc_mod(a, b));
    case F_AND: return make_number(a & b);
    case F_OR: return make_number(a | b);
    case F_XOR: return make_number(a ^ b);
    case F_LSH: return make_number(lpc_lsh(a, b));
    case F_RSH: return make_number(lpc_rsh(a, b));
    }
    return nullptr;
}

// A string node stores an index into the program's string table in `v.number`, not the text, so
// the pointer returned here belongs to that table.
const char *string_of(const parse_node_t *n) { return comp->strings[n->v.number]; }

// Folds "ab" + "cd" into one literal "abcd". The text is put together first, because string_of()
// returns pointers into the table entries that are released next; the result then gets an entry of
// its own.
parse_node_t *join_strings(parse_node_t *l, parse_node_t *r) {
    std::string s = std::string(string_of(l)) + string_of(r);
    free_prog_string(l->v.number);
    free_prog_string(r->v.number);
    return make_string_node(s.c_str());
}

// Types of "+".
int add_type(parse_node_t *l, parse_node_t *r) {
    if (!checking()) return CT_MIXED;
    int a = base_of(l->type), b = base_of(r->type);
    if (a == b) return a;
    if (a == CT_MIXED || b == CT_MIXED) {
        int other = a == CT_MIXED ? b : a;
        if (other == CT_FUNCTION) {
            yyerror(a == CT_FUNCTION ? "Bad left argument to '+' (function)" : "Bad right argument to '+' (function)");
            return CT_MIXED;
        }
        return other;
    }
    if ((a == CT_STRING && (b == CT_INT || b == CT_FLOAT)) || (b == CT_STRING && (a == CT_INT || a == CT_FLOAT)))
        return CT_STRING;
    if ((a == CT_INT && b == CT_FLOAT) || (a == CT_FLOAT && b == CT_INT)) return CT_FLOAT;
    if ((a & CT_ARRAY) && (b & CT_ARRAY)) return CT_MIXED | CT_ARRAY;
    report("Invalid argument types to '+' " + type_pair(a, b));
    return CT_MIXED;
}

// Takes base types, not nodes, and is called just when checking is on. Numbers, mixed and arrays
// can be subtracted. With mixed on one side the other side decides: mixed - float is float. That
// also serves a literal 0, which has type mixed.
int sub_type(int a, int b) {
    auto ok = [](int t) { return t == CT_INT || t == CT_FLOAT || t == CT_MIXED || (t & CT_ARRAY); };
    // Equal types are handled first so that the two mixed branches below can rely on the other
    // side being something else.
    if (a == b) {
        if (ok(a)) return a;
        yyerror("Bad argument number 1 to '-'");
        return CT_MIXED;
    }
    if (a == CT_MIXED) {
        if (ok(b)) return b;
        yyerror("Bad argument number 2 to '-'");
        return CT_MIXED;
    }
    if (b == CT_MIXED) {
        if (ok(a)) return a;
        yyerror("Bad argument number 1 to '-'");
        return CT_MIXED;
    }
    if ((a == CT_INT && b == CT_FLOAT) || (a == CT_FLOAT && b == CT_INT)) return CT_FLOAT;
    if ((a & CT_ARRAY) && (b & CT_ARRAY)) return CT_MIXED | CT_ARRAY;
    report("Invalid types to '-' " + type_pair(a, b));
    return CT_MIXED;
}

// Types of "*" and "/": `allowed` tells which equal or mixed-paired types pass.
int mul_div_type(int a, int b, bool mapping_ok, const char *bad1, const char *bad2, const char *invalid) {
    auto ok = [mapping_ok](int t) {
        return t == CT_INT || t == CT_FLOAT || t == CT_MIXED || (mapping_ok && t == CT_MAPPING);
    };
    if (a == b) {
        if (ok(a)) return a;
        yyerror(bad1);
        return CT_MIXED;
    }
    if (a == CT_MIXED || b == CT_MIXED) {
        int other = a == CT_MIXED ? b : a;
        if (ok(other)) return other;
        yyerror(a == CT_MIXED ? bad2 : bad1);
        return CT_MIXED;
    }
    if ((a == CT_INT && b == CT_FLOAT) || (a == CT_FLOAT && b == CT_INT)) return CT_FLOAT;
    report(std::string(invalid) + type_pair(a, b));
    return CT_MIXED;
}

bool fold_reals(int op, parse_node_t *l, parse_node_t *r, parse_node_t **out) {
    if (!((is_real(l) || is_number(l)) && (is_real(r) || is_number(r)))) return false;
    if (is_number(l) && is_number(r)) return false;
    float a = is_real(l) ? l->v.real : static_cast<float>(l->v.number);
    float b = is_real(r) ? r->v.real : static_cast<float>(r->v.number);
    switch (op) {
    case F_ADD: *out = make_real(a + b); return true;
    case F_SUBTRACT: *out = make_real(a - b); return true;
    case F_MULTIPLY: *out = make_real(a * b); return true;
    case F_DIVIDE:
        // A zero divisor is left unfolded. build_arith reports that case before it gets this far,
        // so this check holds even for a caller that does not.
        if (b == 0.0f) return false;
        *out = make_real(a / b);
        return true;
    }
    return false;
}

// Comparing with 0.0f also matches a negative zero, since the two are equal in floating point.
bool is_zero_divisor(const parse_node_t *r) {
    return (is_number(r) && r->v.number == 0) || (is_real(r) && r->v.real == 0.0f);
}

// The comparison operators < <= > >=.
parse_node_t *build_order(int op, parse_node_t *l, parse_node_t *r) {
    if (checking()) {
        // Arrays and classes are ruled out by their bits before compatible_types() is asked, so
        // its answer about them does not matter here.
        auto good = [](int t) {
            return !(t & (CT_ARRAY | CT_CLASS)) && (compatible_types(t, CT_INT) || compatible_types(t, CT_STRING));
        };
        int a = base_of(l->type), b = base_of(r->type);
        if (!good(a)) {
            type_error_msg((std::string("Bad left argument to '") + op_name(op) + "' ").c_str(), a);
        } else if (!good(b)) {
            type_error_msg((std::string("Bad right argument to '") + op_name(op) + "' ").c_str(), b);
        } else if (!compatible_types2(a, b)) {
            report(std::string("Arguments to ") + op_name(op) + " do not have compatible types : " + type_pair(a, b));
        }
    }
    return make_binary(op, l, r, CT_INT);
}

// Incompatible operands draw a message but the node is still made. The message tells the constant
// outcome, which is why it differs for the two operators.
parse_node_t *build_equality(int op, parse_node_t *l, parse_node_t *r) {
    if (checking() && !compatible_types2(l->type, r->type)) {
        report(std::string(op == F_EQ ? "== always false because of incompatible types "
                                      : "!= always true because of incompatible types ") +
               type_pair(l->type, r->type) + ".");
    }
    // `x == 0` and `0 == x` become `!x`, a single-operand node in place of a comparison with a
    // literal. `!=` has no such short form here and stays a binary node.
    if (op == F_EQ) {
        if (is_number(r) && r->v.number == 0) return make_unary(F_NOT, l, CT_INT);
        if (is_number(l) && l->v.number == 0) return make_unary(F_NOT, r, CT_INT);
    }
    return make_binary(op, l, r, CT_INT);
}

// Array & array must be settled before the integer checks, which would reject both operands. The
// result keeps the common type when both sides have the same one and becomes an array of mixed
// otherwise.
parse_node_t *build_bitwise(int op, parse_node_t *l, parse_node_t *r) {
    if (op == F_AND && (l->type & CT_ARRAY) && (r->type & CT_ARRAY)) {
        int t = l->type;
        // The complaint is limited to two differing array types that are both more specific than
        // an array of mixed. For example int array & string array is reported, whereas int array &
        // mixed array passes silently with a mixed array as the result.
        if (checking() && l->type != r->type && base_of(l->type) != (CT_MIXED | CT_ARRAY) &&
            base_of(r->type) != (CT_MIXED | CT_ARRAY)) {
            report("Incompatible types for & " + type_pair(l->type, r->type) + ".");
            t = CT_MIXED | CT_ARRAY;
        } else if (l->type != r->type) {
            t = CT_MIXED | CT_ARRAY;
        }
        return make_binary(F_AND, l, r, static_cast<uint8_t>(t));
    }
    check_int_operand(l, op, true);
    check_int_operand(r, op, false);
    if ((op == F_AND || op == F_OR || op == F_XOR) && is_boolean(l) && is_boolean(r))
        yywarn("bitwise operation on boolean values.");
    if (is_number(l) && is_number(r)) {
        // Checked before folding so that lpc_mod() does not see a zero divisor from here. The left
        // operand stands in for the result so that the parse can go on.
        if (op == F_MOD && r->v.number == 0) {
            yyerror("Modulo by zero constant");
            return l;
        }
        return fold_int(op, l->v.number, r->v.number);
    }
    // A lone constant of a commutative operator is moved to the right, so `4 & x` is built as `x &
    // 4`. A literal has no side effects, so the order of evaluation does not change. Shifts and
    // modulo are left out because swapping them would change their value.
    if ((op == F_AND || op == F_OR || op == F_XOR) && is_number(l)) std::swap(l, r);
    return make_binary(op, l, r, CT_INT);
}

// Each case tries constant folding before it builds a node, integers before reals. Any opcode that
// build_binary has not sent elsewhere ends up here, and `default` stands for division.
parse_node_t *build_arith(int op, parse_node_t *l, parse_node_t *r) {
    int a = base_of(l->type), b = base_of(r->type);
    switch (op) {
    case F_ADD: {
        // Strings come first because they are the one constant pair that integer and real folding
        // cannot handle. The type check at the end of this case is skipped for all folded pairs,
        // whose node builders set the type themselves.
        if (is_string_const(l) && is_string_const(r)) return join_strings(l, r);
        if (is_number(l) && is_number(r)) return fold_int(op, l->v.number, r->v.number);
        parse_node_t *folded;
        if (fold_reals(op, l, r, &folded)) return folded;
        return make_binary(F_ADD, l, r, static_cast<uint8_t>(add_type(l, r)));
    }
    case F_SUBTRACT: {
        // The type is computed before folding so that bad operands are reported even where one of
        // the shortcuts below returns early.
        int t = checking() ? sub_type(a, b) : CT_MIXED;
        if (is_number(l) && is_number(r)) return fold_int(op, l->v.number, r->v.number);
        parse_node_t *folded;
        if (fold_reals(op, l, r, &folded)) return folded;
        // `0 - x` turns into a plain negation. The literal 0 has type mixed, so with checking on
        // sub_type() has given `t` the type of x: for a float x the negation is a float too.
        if (is_number(l) && l->v.number == 0) return make_unary(F_NEGATE, r, static_cast<uint8_t>(t));
        // `x - 0` is x itself, returned with its own node and type. This is safe to do after the
        // test above because `0 - 0` has been folded already.
        if (is_number(r) && r->v.number == 0) return l;
        return make_binary(F_SUBTRACT, l, r, static_cast<uint8_t>(t));
    }
    case F_MULTIPLY: {
        int t = checking() ? mul_div_type(a, b, true, "Bad argument number 1 to '*'", "Bad argument number 2 to '*'",
                                          "Invalid types to '*' ")
                           : CT_MIXED;
        if (is_number(l) && is_number(r)) return fold_int(op, l->v.number, r->v.number);
        parse_node_t *folded;
        if (fold_reals(op, l, r, &folded)) return folded;
        return make_binary(F_MULTIPLY, l, r, static_cast<uint8_t>(t));
    }
    default: {
        int t = checking() ? mul_div_type(a, b, false, "Bad argument 1 to '/'", "Bad argument 2 to '/'",
                                          "Invalid types to '/' ")
                           : CT_MIXED;
        // A constant divided by a constant zero is an error at compile time, and this test must
        // come before both folds, which rely on it. When the left side is not constant, as in `x /
        // 0`, the division is built like any other.
        if ((is_number(l) || is_real(l)) && is_zero_divisor(r)) {
            yyerror("Divide by zero in constant");
            return l;
        }
        if (is_number(l) && is_number(r)) return fold_int(op, l->v.number, r->v.number);
        parse_node_t *folded;
        if (fold_reals(op, l, r, &folded)) return folded;
        return make_binary(F_DIVIDE, l, r, static_cast<uint8_t>(t));
    }
    }
}

// make_binary() fills in the operands and opcode, then the kind is replaced so that later stages
// can tell these nodes from ordinary binary ones. The value may come from either operand, so the
// type is kept just when both sides agree and is mixed otherwise.
parse_node_t *build_logical(int op, parse_node_t *l, parse_node_t *r) {
    int t = l->type == r->type ? static_cast<int>(l->type) : static_cast<int>(CT_MIXED);
    parse_node_t *n = make_binary(op, l, r, static_cast<uint8_t>(t));
    n->kind = NODE_LAND_LOR;
    return n;
}

}  // namespace

// Returns how tightly a token binds as a binary operator, from 1 for `||` to 10 for `*`, `/` and
// `%`, and stores its opcode. Zero means the token is no binary operator, and then `*op` is left
// unset, so callers must test the result first.
int binary_level(const token_t &t, int *op) {
    switch (t.token) {
    case L_LOR: *op = F_LOR; return 1;
    case L_LAND: *op = F_LAND; return 2;
    case '|': *op = F_OR; return 3;
    case '^': *op = F_XOR; return 4;
    case '&': *op = F_AND; return 5;
    case L_EQ: *op = F_EQ; return 6;
    case L_NE: *op = F_NE; return 6;
    // The order comparisons share one level and carry their opcode in the token's number, which is
    // why a bare '<' is treated like L_ORDER.
    case L_ORDER: case '<': case '>': *op = t.number; return 7;
    case L_LSH: *op = F_LSH; return 8;
    case L_RSH: *op = F_RSH; return 8;
    case '+': *op = F_ADD; return 9;
    case '-': *op = F_SUBTRACT; return 9;
    case '*': *op = F_MULTIPLY; return 10;
    case '%': *op = F_MOD; return 10;
    case '/': *op = F_DIVIDE; return 10;
    }
    return 0;
}

namespace {

// Sends an operator to the builder for its family. Modulo goes with the bitwise ones because, like
// them, it takes integers and not reals.
parse_node_t *build_binary(int op, parse_node_t *l, parse_node_t *r) {
    switch (op) {
    case F_LOR: case F_LAND: return build_logical(op, l, r);
    case F_OR: case F_XOR: case F_AND: case F_LSH: case F_RSH: case F_MOD: return build_bitwise(op, l, r);
    case F_EQ: case F_NE: return build_equality(op, l, r);
    case F_LT: case F_LE: case F_GT: case F_GE: return build_order(op, l, r);
    default: return build_arith(op, l, r);
    }
}

parse_node_t *parse_unary();
parse_node_t *parse_binary(int min_level);
parse_node_t *parse_postfix();

// Parses operators of at least `min_level` by precedence climbing. The right operand is read one
// level higher, which makes equal levels group to the left: in `a - b - c` the first right operand
// is read with level 10, stops at the second `-` of level 9, and the loop then builds (a - b) - c.
// In `a + b * c` that same level 10 takes in `b * c`.
parse_node_t *parse_binary(int min_level) {
    parse_node_t *l = parse_unary();
    for (;;) {
        int op;
        int level = binary_level(peek(), &op);
        // Testing for level 0 first matters, since `op` has no value in that case. A looser
        // operator is left unread for the caller's loop.
        if (!level || level < min_level) return l;
        next_token();
        parse_node_t *r = parse_binary(level + 1);
        l = build_binary(op, l, r);
    }
}

parse_node_t *parse_ternary() {
    depth_guard_t guard;
    // Level 1 admits every binary operator, so the whole of `a || b` becomes the condition in `a
    // || b ? c : d`.
    parse_node_t *c = parse_binary(1);
    // Ordinary assignments are consumed in parse_postfix, so a leftover operator here follows
    // something like a literal or `x++`, as in `5 = x`. The left side is dropped and the right
    // side is parsed and returned, which keeps the parser in step with the tokens.
    if (peek().token == L_ASSIGN) {
        // An assignment to something that is not an lvalue primary.
        yyerror("syntax error");
        yyerror("Illegal LHS");
        next_token();
        return parse_expression();
    }
    if (!accept('?')) return c;
    parse_node_t *a = parse_expression();
    expect(':');
    // Reading the last part with parse_ternary makes the operator group to the right: `a ? b : c ?
    // d : e` is `a ? b : (c ? d : e)`.
    parse_node_t *b = parse_ternary();
    int t;
    if (compatible_types2(a->type, b->type)) {
        t = a->type == b->type ? a->type : (base_of(a->type) == CT_MIXED ? b->type : a->type);
        // Mixed on one side makes the whole result mixed, overriding the narrower type chosen just
        // above, because the value may come from the mixed branch. A literal 0 counts as mixed, so
        // `c ? 0 : "x"` is mixed and not a string.
        if (base_of(a->type) == CT_MIXED || base_of(b->type) == CT_MIXED)
            t = a->type == b->type ? static_cast<int>(a->type) : static_cast<int>(CT_MIXED);
    } else {
        if (checking()) warn("Types in ?: do not match " + type_pair(a->type, b->type) + ".");
        t = CT_MIXED;
    }
    return make_if(c, a, b, t);
}

// Shared by the prefix and postfix forms; `op` selects both the message and the node. Whether x
// can be changed at all is judged by make_lvalue(), which reports the likes of `5++`.
parse_node_t *check_incdec(int op, parse_node_t *x) {
    if (checking()) {
        int t = base_of(x->type);
        if (t != CT_INT && t != CT_FLOAT && t != CT_MIXED) {
            const char *msg = op == F_PRE_INC ? "Bad argument 1 to ++x"
                              : op == F_PRE_DEC ? "Bad argument 1 to --x"
                              : op == F_POST_INC ? "Bad argument 1 to x++"
                                                 : "Bad argument 1 to x--";
            yyerror(msg);
        }
    }
    // Taken before make_lvalue() rewrites the operand in place, so the result has the type the
    // operand had as a value.
    int type = x->type;
    return make_unary(op, make_lvalue(x, op), static_cast<uint8_t>(type));
}

parse_node_t *parse_cast() {
    // "(" basic-type optional-star ")" expression
    expect('(');
    int type = parse_optional_star(parse_basic_type());
    expect(')');
    // The operand is a unary expression, so `(int)x + 1` casts x alone and the addition happens
    // outside the cast.
    parse_node_t *x = parse_unary();
    int from = x->type;
    // A cast between two different known types is an error. Casting from mixed or an unknown type
    // is accepted, as is casting to void.
    if (checking() && from != type && base_of(from) != CT_MIXED && from != CT_UNKNOWN && type != CT_VOID) {
        report("Cannot cast " + ctype_name(from) + "to " + ctype_name(type));
    }
    // A cast adds no node and no conversion: it relabels the operand's own node. It informs the
    // type checks and leaves the value as it is.
    x->type = static_cast<uint8_t>(type);
    return x;
}

// Looks ahead without consuming, to tell a cast from a parenthesised expression. A type name
// followed by "(" starts an anonymous function and one followed by "::" names an inherited call;
// parse_base_primary handles both, so they must not be taken for casts.
bool at_cast() {
    if (peek().token != '(') return false;
    const token_t &t1 = peek(1);
    if (t1.token == L_BASIC_TYPE) return peek(2).token != '(' && peek(2).token != L_COLON_COLON;
    if (t1.token == L_CLASS) return true;
    return false;
}

// Prefix operators call this function again for their operand, so they stack from the right: `!-x`
// negates x first. Casts are tested after them and before the primaries, since a cast also begins
// with "(".
parse_node_t *parse_unary() {
    depth_guard_t guard;
    token_t t = peek();
    switch (t.token) {
    case L_INC: next_token(); return check_incdec(F_PRE_INC, parse_unary());
    case L_DEC: next_token(); return check_incdec(F_PRE_DEC, parse_unary());
    case L_NOT: {
        next_token();
        parse_node_t *x = parse_unary();
        // A constant operand folds at once: !5 is 0 and !0 is 1.
        if (is_number(x)) return make_number(!x->v.number);
        return make_unary(F_NOT, x, CT_INT);
    }
    case '~': {
        next_token();
        parse_node_t *x = parse_unary();
        if (checking() && base_of(x->type) != CT_INT && base_of(x->type) != CT_MIXED) yyerror("Bad argument to ~");
        if (is_number(x)) return make_number(~x->v.number);
        return make_unary(F_COMPL, x, CT_INT);
    }
    case '-': {
        next_token();
        parse_node_t *x = parse_unary();
        int b = base_of(x->type);
        if (checking() && b != CT_INT && b != CT_FLOAT && b != CT_MIXED) yyerror("Bad argument to unary '-'");
        // A minus sign and its number are separate tokens, so folding here is what turns `-5` into
        // a single literal. Later tests for a negative constant, as in parse_index, depend on it.
        if (is_number(x)) return make_number(lpc_neg(x->v.number));
        if (is_real(x)) return make_real(-x->v.real);
        return make_unary(F_NEGATE, x, x->type);
    }
    }
    if (at_cast()) return parse_cast();
    return parse_postfix();
}

}  // namespace

// ---- node builders ----

parse_node_t *make_number(int32_t n) {
    parse_node_t *node = new_node_no_line();
    node->kind = NODE_NUMBER;
    // A literal 0 is typed mixed and not int, so it is accepted where a string, object or other
    // type is expected. Code that needs to recognise a constant must therefore test the node kind
    // and not the type.
    node->type = n == 0 ? CT_MIXED : CT_INT;
    node->v.number = n;
    return node;
}

parse_node_t *make_real(float f) {
    parse_node_t *node = new_node_no_line();
    node->kind = NODE_REAL;
    node->type = CT_FLOAT;
    node->v.real = f;
    return node;
}

// Stores the text in the program's string table and keeps just the index in the node. Whoever
// drops such a node for good should release the entry, as join_strings() does.
parse_node_t *make_string_node(const char *text) {
    parse_node_t *node = new_node_no_line();
    node->kind = NODE_STRING;
    node->type = CT_STRING;
    node->v.number = store_prog_string(text);
    return node;
}

// A leaf node for an instruction with one operand: the opcode goes in `v` and the operand, such as
// a variable index, in `l.number`. make_lvalue() later swaps the opcode and leaves the operand
// alone.
parse_node_t *make_opcode_1(int op, int byte, int type) {
    parse_node_t *node = new_node_no_line();
    node->kind = NODE_OPCODE_1;
    node->v.number = op;
    node->l.number = byte;
    node->type = static_cast<uint8_t>(type);
    return node;
}

// The single operand goes in `r`, as with the other one-operand nodes here.
parse_node_t *make_unary(int op, parse_node_t *r, int type) {
    parse_node_t *node = new_node();
    node->kind = NODE_UNARY_OP;
    node->v.number = op;
    node->r.expr = r;
    node->type = static_cast<uint8_t>(type);
    return node;
}

// The sides do not always follow source order. An index node has the index in `l` and the indexed
// value in `r`, and an assignment has the new value in `l` and the target in `r`. make_lvalue()
// and make_container_lvalue() rely on that.
parse_node_t *make_binary(int op, parse_node_t *l, parse_node_t *r, int type) {
    parse_node_t *node = new_node();
    node->kind = NODE_BINARY_OP;
    node->v.number = op;
    node->l.expr = l;
    node->r.expr = r;
    node->type = static_cast<uint8_t>(type);
    return node;
}

// Serves `?:` in this file. The condition sits in `v`, where other nodes have their opcode, so
// `v.number` of this kind is not an opcode.
parse_node_t *make_if(parse_node_t *cond, parse_node_t *then_part, parse_node_t *else_part, int type) {
    parse_node_t *n = new_node();
    n->kind = NODE_IF;
    n->type = static_cast<uint8_t>(type);
    n->v.expr = cond;
    n->l.expr = then_part;
    n->r.expr = else_part;
    return n;
}

// Pairs two nodes, with the type of the right one. A null side gives back the other side without a
// new node, so a list built from the back starts with null and its last element is stored bare: a,
// b, c becomes (a, (b, c)).
parse_node_t *make_two_values(parse_node_t *l, parse_node_t *r) {
    if (!l) return r;
    if (!r) return l;
    parse_node_t *node = new_node_no_line();
    node->kind = NODE_TWO_VALUES;
    node->l.expr = l;
    node->r.expr = r;
    node->type = r->type;
    return node;
}

bool is_const_zero(const parse_node_t *n) { return n->kind == NODE_NUMBER && n->v.number == 0; }

namespace {

// An lvalue for the container of an index or range lvalue.
parse_node_t *make_container_lvalue(parse_node_t *node) {
    if (node->kind == NODE_BINARY_OP) {
        switch (node->v.number) {
        case F_ASSIGN: case F_ADD_EQ: case F_SUB_EQ: case F_AND_EQ: case F_OR_EQ: case F_XOR_EQ:
        case F_LSH_EQ: case F_RSH_EQ: case F_MULT_EQ: case F_DIV_EQ: case F_MOD_EQ: {
            // The target of an assignment is on the right of the node, where make_assignment() put
            // it.
            parse_node_t *target = node->r.expr;
            if (target->kind == NODE_TERNARY_OP && target->v.number != F_NN_RANGE) {
                yyerror("Illegal to have (x[a..b] <assign> y) to be the beginning of an lvalue");
            }
            return node;  // (x <assign> y)[a]: the assigned value is the container
        }
        }
    }
    // A range yields a part of a value, so it cannot be the container of a further lvalue:
    // `x[1..2][0] = y` is refused here.
    if (node->kind == NODE_TERNARY_OP) {
        yyerror("Can't do indexed lvalue of range lvalue.");
        return node;
    }
    if (node->kind == NODE_OPCODE_1 && (node->v.number == F_LOCAL || node->v.number == F_GLOBAL)) return make_lvalue(node, 0);
    if (node->kind == NODE_PARAMETER) return make_lvalue(node, 0);
    if (node->kind == NODE_BINARY_OP && (node->v.number == F_INDEX || node->v.number == F_RINDEX)) return make_lvalue(node, 0);
    if (node->kind == NODE_UNARY_OP_1 && node->v.number == F_MEMBER) return make_lvalue(node, 0);
    yyerror("Illegal lvalue, a possible lvalue is (x <assign> y)[a]");
    return node;
}

// Maps a range read to its matching lvalue opcode, or 0 for anything else. The open-ended forms
// such as `x[1..]` are missing because parse_index builds them as binary nodes, which
// make_lvalue() refuses.
int range_lvalue_op(int op) {
    switch (op) {
    case F_NN_RANGE: return F_NN_RANGE_LVALUE;
    case F_RN_RANGE: return F_RN_RANGE_LVALUE;
    case F_RR_RANGE: return F_RR_RANGE_LVALUE;
    case F_NR_RANGE: return F_NR_RANGE_LVALUE;
    }
    return 0;
}

}  // namespace

// Converts an expression that reads a value into one that refers to its place. The node is changed
// in place and returned, so it must not be in use elsewhere as a value. On failure an error is
// reported and the node is returned, which lets the caller finish building its tree.
parse_node_t *make_lvalue(parse_node_t *node, int assign_op) {
    switch (node->kind) {
    case NODE_OPCODE_1:
        if (node->v.number == F_LOCAL) {
            node->v.number = F_LOCAL_LVALUE;
            return node;
        }
        if (node->v.number == F_GLOBAL) {
            node->v.number = F_GLOBAL_LVALUE;
            return node;
        }
        break;
    case NODE_PARAMETER: node->kind = NODE_PARAMETER_LVALUE; return node;
    case NODE_BINARY_OP:
        if (node->v.number == F_INDEX || node->v.number == F_RINDEX) {
            node->v.number = node->v.number == F_INDEX ? F_INDEX_LVALUE : F_RINDEX_LVALUE;
            node->r.expr = make_container_lvalue(node->r.expr);
            return node;
        }
        break;
    case NODE_UNARY_OP_1:
        if (node->v.number == F_MEMBER) {
            // The class value itself is the operand: members are changed
            // in the shared class record, whoever holds it.
            node->v.number = F_MEMBER_LVALUE;
            return node;
        }
        break;
    case NODE_TERNARY_OP: {
        int lop = range_lvalue_op(node->v.number);
        if (!lop) break;
        // A range node keeps its second bound and its value as a pair in `r`, so the container is
        // the right half of that pair. The order is fixed in parse_index.
        parse_node_t *container = node->r.expr->r.expr;
        // Checked before the opcode is changed, so a refused range keeps its reading form.
        if (container->kind == NODE_TERNARY_OP) {
            yyerror("Can't do range lvalue of range lvalue.");
            return node;
        }
        node->v.number = lop;
        node->r.expr->r.expr = make_container_lvalue(container);
        return node;
    }
    }
    yyerror("Illegal lvalue");
    return node;
}

// Checks the types, turns the left side into an lvalue and builds the node. The result has the
// type of the left side, so a chain such as `a = b = c` checks a against the type of b.
parse_node_t *make_assignment(parse_node_t *lhs, int op, parse_node_t *rhs) {
    int ltype = lhs->type;
    if (checking()) {
        bool ok = compatible_types(rhs->type, ltype);
        // `+=` accepts more than plain assignment because it also converts: string += int and
        // string += float pass. int += string does not, since the variable would end up holding a
        // string.
        if (!ok && op == F_ADD_EQ) {
            int l = base_of(ltype), r = base_of(rhs->type);
            if (r == CT_STRING) ok = !(l & (CT_ARRAY | CT_CLASS)) && compatible_types(CT_INT, l) && l != CT_INT;
            else if (l == CT_STRING) ok = r == CT_INT || r == CT_FLOAT;
            if (l == CT_INT && r == CT_STRING) ok = false;
        }
        if (!ok) report("Bad assignment " + type_pair(ltype, rhs->type) + ".");
    }
    // The type checks above must run first, because this call rewrites `lhs`.
    parse_node_t *target = make_lvalue(lhs, op);
    return make_binary(op, rhs, target, ltype);
}

namespace {

// ---- argument lists ----

// Appends `expr` to the argument list `list`.
void add_argument(arg_list_t &list, parse_node_t *expr, bool expand) {
    parse_node_t *cell = new_node_no_line();
    cell->kind = NODE_TWO_VALUES;
    cell->l.expr = expr;
    cell->v.number = expand;
    if (list.tail) list.tail->r.expr = cell;
    else list.head = cell;
    list.tail = cell;
    list.count++;
    if (expand) list.expanded = true;
}

// True when the innermost active context is a `(: ... :)` body. Inside `$(...)` that body is
// suspended, so the answer comes from whatever surrounds it.
bool in_functional() {
    fp_context_t *fp = current_fp_context();
    return fp && fp->kind == FPC_FUNCTIONAL;
}

// The argument chain is taken over by its head, not copied, so the list must not be appended to or
// used in a second node afterwards. An empty list leaves `r` null.
parse_node_t *make_call(int op, int index, const arg_list_t &args, int type) {
    parse_node_t *n = new_node();
    n->kind = NODE_CALL_2;
    n->v.number = op;
    n->l.number = index;
    n->r.expr = args.head;
    n->type = static_cast<uint8_t>(type);
    return n;
}

// A call of the simulated efun that `ihe` names.
parse_node_t *make_simul_call(const ident_hash_elem_t *ihe, const arg_list_t &args) {
    return make_call(F_SIMUL_EFUN, ihe->simul_index, args, simul_efun_return_type(ihe->simul_index));
}

}  // namespace

// Searches from the innermost context outwards and skips suspended ones. While the expression of a
// `$(...)` is parsed, the functional around it is suspended, so names and parameters in there
// resolve against the next context out. Null means no function pointer is being parsed.
fp_context_t *current_fp_context() {
    for (int i = ps.fpc_depth - 1; i >= 0; i--)
        if (!ps.fpc[i].suspended) return &ps.fpc[i];
    return nullptr;
}

// Records that the current function pointer depends on this program's functions or variables.
// parse_functional() turns the mark into FP_NOT_BINDABLE. Outside a function pointer it does
// nothing.
void mark_uses_program() {
    if (fp_context_t *fp = current_fp_context()) fp->uses_program = true;
}

// Gives -1 for a name that is unknown or is no efun. The result is an index into `predefs`, not an
// opcode.
int efun_index_of(const char *name) {
    ident_hash_elem_t *ihe = lookup_ident(name);
    return ihe && (ihe->token & ID_EFUN) ? ihe->efun_index : -1;
}

// Builds a checked efun call of prototype `efun` (index into predefs).
parse_node_t *make_efun_call_checked(int efun, arg_list_t &args) {
    const keyword_t &kw = predefs[efun];
    std::string name = kw.word;
    int token = kw.token & EFUN_TOKEN_MASK;
    if (token == F_SIZEOF && args.count == 1 && !args.expanded) {
        parse_node_t *a = args.head->l.expr;
        if (a->kind == NODE_CALL_1 && a->v.number == F_AGGREGATE) return make_number(a->l.number);
    }
    // The default fills in exactly one missing argument, the last required one. With min_args 1
    // and no arguments, one is added and the count check below passes; with min_args 2 and none
    // given, nothing is added and the call is reported as too short.
    if (!args.expanded && kw.default_arg != DEFAULT_NONE && args.count == kw.min_args - 1) {
        if (kw.default_arg == DEFAULT_THIS_OBJECT) {
            arg_list_t none{};
            add_argument(args, make_efun_call_checked(efun_index_of("this_object"), none), false);
        } else {
            add_argument(args, make_number(kw.default_arg), false);
        }
    }
    // With "..." the number of arguments is not known until run time, so such a call needs an efun
    // without an upper limit, and neither count nor types are checked.
    if (args.expanded) {
        if (kw.max_args != -1) report("Illegal to pass variable number of arguments to non-varargs efun " + name);
    } else if (args.count < kw.min_args) {
        report("Too few arguments to " + name);
    } else if (kw.max_args != -1 && args.count > kw.max_args) {
        report("Too many arguments to " + name);
    } else if (kw.arg_type_index >= 0) {
        // Argument type lists, each ended by 0.
        int pos = kw.arg_type_index;
        int argn = 0;
        // Walks the arguments and the type lists side by side. An efun without an upper limit has
        // its required arguments checked and the rest accepted as they are.
        for (parse_node_t *cell = args.head; cell && argn < (kw.max_args == -1 ? kw.min_args : kw.max_args);
             cell = cell->r.expr, argn++) {
            bool ok = false, only_float = true, only_int = true;
            int entries = 0;
            // Each list names the types accepted for one argument. For lists laid out as int,
            // string, 0, float, 0 the first argument may be an int or a string and the second must
            // be a float. The whole list is read even after a match, so that `pos` ends on its 0.
            for (; efun_arg_types[pos]; pos++) {
                int want = efun_arg_types[pos];
                entries++;
                if (want != CT_FLOAT) only_float = false;
                if (want != CT_INT) only_int = false;
                if (compatible_types(cell->l.expr->type, want)) ok = true;
            }
            pos++;
            parse_node_t *a = cell->l.expr;
            // A literal of the wrong number type is converted at compile time when the list
            // accepts nothing else: a 4 passed where just a float is accepted becomes 4.0.
            // Variables and other expressions are not converted and must match as they are.
            if (entries && only_float && a->kind == NODE_NUMBER) {
                cell->l.expr = make_real(static_cast<float>(a->v.number));
                ok = true;
            } else if (entries && only_int && a->kind == NODE_REAL) {
                cell->l.expr = make_number(float_to_int(a->v.real));
                ok = true;
            }
            if (!ok && entries && checking())
                report("Bad argument " + std::to_string(argn + 1) + " to efun " + name + "()");
        }
    }
    parse_node_t *n = new_node();
    n->kind = NODE_EFUN;
    n->v.number = token;
    n->l.number = args.count;
    n->r.expr = args.head;
    // An efun without a value gets an extra flag in its opcode field, so code that reads
    // `v.number` of such a node must allow for more than the bare token.
    if (kw.return_type == CT_NO_VALUE) {
        n->v.number |= EFUN_VOID_USED;
        n->type = CT_VOID;
    } else {
        n->type = static_cast<uint8_t>(kw.return_type);
    }
    return n;
}

namespace {

// A call of runtime slot `slot` of this program.
parse_node_t *make_local_call(int slot, arg_list_t &args) {
    int type = validate_function_call(slot, args);
    mark_uses_program();
    return make_call(F_CALL, slot, args, type);
}

// Call of an unknown name: defines it as an undefined prototype.
parse_node_t *make_undefined_call(const char *name, arg_list_t &args) {
    ident_hash_elem_t *ihe = find_or_add_ident(name);
    int slot = ihe->function_index;
    // An entry that has a function already is called directly. Otherwise a prototype is defined so
    // that further calls of the name find a slot; the flag set on it goes with the single report
    // made here. The index is read again because define_new_function() is what fills it in.
    if (slot < 0) {
        define_new_function(name, 0, 0, FN_UNDEFINED | FN_PROTOTYPE, CT_MIXED);
        slot = ihe->function_index;
        if (checking()) {
            report(std::string("Undefined function ") + name);
            comp->slots[slot].flags |= FN_NO_MORE_MESSAGES;
        }
    }
    return make_local_call(slot, args);
}

// The order decides which definition wins: a function of this program hides a simulated efun, and
// that hides an efun of the same name. `efun::name()` is the way around it, in parse_efun_call().
parse_node_t *resolve_call(ident_hash_elem_t *ihe, const char *name, arg_list_t &args) {
    if (ihe && ihe->function_index >= 0) return make_local_call(ihe->function_index, args);
    if (ihe && ihe->simul_index >= 0) return make_simul_call(ihe, args);
    if (ihe && ihe->efun_index >= 0) return make_efun_call_checked(ihe->efun_index, args);
    return make_undefined_call(name, args);
}

// Stands for an undefined variable so that an assignment to it raises no
// further errors (the compilation fails anyway).
parse_node_t *undefined_variable_node() { return make_opcode_1(F_GLOBAL, 0, CT_MIXED); }

// A local hides a global of the same name. Errors still return a variable node, so an assignment
// to it goes through make_lvalue() without another message.
parse_node_t *variable_reference(ident_hash_elem_t *ihe, const char *name) {
    if (ihe && ihe->local_index >= 0) {
        // The body of a functional does not run in the frame of the function that contains it, so
        // its local slots mean something else there. `$(x)` passes the value in instead.
        if (in_functional()) yyerror("Illegal to use local variable in a functional.");
        int idx = ihe->local_index;
        return make_opcode_1(F_LOCAL, idx, local_types[idx] & CT_TYPE_MASK);
    }
    if (ihe && ihe->global_index >= 0) {
        const compiler_variable_t &var = comp->variables[ihe->global_index];
        if (var.type & VAR_HIDDEN) report(std::string("Illegal to use private variable '") + name + "'");
        mark_uses_program();
        return make_opcode_1(F_GLOBAL, ihe->global_index, var.type & CT_TYPE_MASK);
    }
    report(std::string("Undefined variable '") + name + "'");
    return undefined_variable_node();
}

// Reads the argument list after "(" up to and including `close`.
arg_list_t parse_argument_list(int close) {
    arg_list_t args{};
    while (peek().token != close) {
        parse_node_t *e = parse_expression();
        bool expand = accept(L_DOT_DOT_DOT);
        add_argument(args, e, expand);
        if (!accept(',')) break;
    }
    expect(close);
    return args;
}

// string-constant: adjacent literals are joined.
parse_node_t *parse_string_constant() {
    token_t t = next_token();
    std::string text = t.string;
    scratch_free(t.string);
    while (peek().token == L_STRING) {
        token_t u = next_token();
        text += u.string;
        scratch_free(u.string);
    }
    return make_string_node(text.c_str());
}

// "[" index "]" after a value; the "[" is read.
parse_node_t *parse_index(parse_node_t *value) {
    bool from_end = false;
    // '<' may arrive as its own token or as an L_ORDER token carrying F_LT, so both are tested. It
    // means counting from the end, as in `x[<1]`.
    if ((peek().token == '<') || (peek().token == L_ORDER && peek().number == F_LT)) {
        next_token();
        from_end = true;
    }
    parse_node_t *first = parse_comma_expression();
    if (accept(L_RANGE)) {
        if (accept(']')) {
            // An open range needs just one bound and fits a binary node, unlike the closed one
            // below.
            parse_node_t *n = make_binary(from_end ? F_RE_RANGE : F_NE_RANGE, first, value, value->type);
            return n;
        }
        bool to_end = false;
        if (peek().token == '<') {
            next_token();
            to_end = true;
        }
        parse_node_t *second = parse_comma_expression();
        expect(']');
        if (!to_end && is_number(second) && second->v.number < 0)
            yywarn("A negative constant as the second element of arr[x..y] no longer means indexing from the end.  "
                   "Use arr[x..<y]");
        // The two letters give the direction of the first and second bound, N for the front and R
        // for the end: `x[1..<2]` gives F_NR_RANGE and `x[<3..<1]` gives F_RR_RANGE.
        int op = from_end ? (to_end ? F_RR_RANGE : F_RN_RANGE) : (to_end ? F_NR_RANGE : F_NN_RANGE);
        int t = base_of(value->type);
        if (checking() && !(t & CT_ARRAY) && t != CT_STRING && t != CT_BUFFER && t != CT_MIXED)
            yyerror("Bad type to [ .. ] range operator");
        parse_node_t *n = new_node();
        n->kind = NODE_TERNARY_OP;
        n->v.number = op;
        n->l.expr = first;
        // The indexed value must be the right half of this pair, because make_lvalue() looks for
        // it there. Both halves are present, so make_two_values() does create a pair node.
        n->r.expr = make_two_values(second, value);
        n->type = value->type;
        return n;
    }
    expect(']');
    if (!from_end && is_number(first) && first->v.number < 0)
        yywarn("A negative constant in arr[x] no longer means indexing from the end.  Use arr[<x]");
    int t = base_of(value->type);
    // The result stays mixed unless checking is on and more is known: an element of an int array
    // is an int, one of a string or buffer is an int too, and a mapping value stays mixed.
    int result = CT_MIXED;
    if (checking()) {
        if ((t & CT_CLASS) && !(t & CT_ARRAY)) {
            yyerror("Value indexed has a bad type ");
        } else if (t & CT_ARRAY) {
            result = t & ~CT_ARRAY;
            if (base_of(first->type) != CT_INT && base_of(first->type) != CT_MIXED) yyerror("Bad type of index");
        } else if (t == CT_MAPPING) {
            if (from_end) yyerror("Illegal index for mapping.");
        } else if (t == CT_STRING || t == CT_BUFFER) {
            result = CT_INT;
            if (base_of(first->type) != CT_INT && base_of(first->type) != CT_MIXED) yyerror("Bad type of index");
        } else if (t != CT_MIXED) {
            type_error_msg("Value indexed has a bad type", t);
        }
    }
    // A constant array literal indexed by a constant folds to the element.
    if (!from_end && value->kind == NODE_CALL_1 && value->v.number == F_AGGREGATE && is_number(first)) {
        int i = first->v.number;
        if (i < 0 || i >= value->l.number) {
            yyerror("Illegal index to array constant.");
        } else {
            parse_node_t *cell = value->r.expr;
            while (i-- > 0) cell = cell->r.expr;
            return cell->l.expr;
        }
    }
    return make_binary(from_end ? F_RINDEX : F_INDEX, first, value, result);
}

// primary "->" NAME, with or without a call.
parse_node_t *parse_arrow(parse_node_t *value) {
    std::string name = read_name();
    // `ob->f(a, b)` is rewritten as call_other(ob, "f", a, b). The two leading arguments get cells
    // of their own and the parsed list is hooked on behind them, giving a count of 2 + 2 = 4.
    if (accept('(')) {
        arg_list_t inner = parse_argument_list(')');
        arg_list_t args{};
        add_argument(args, value, false);
        add_argument(args, make_string_node(name.c_str()), false);
        // An empty inner list has a null tail, so joining it would lose the tail of `args`.
        if (inner.head) {
            args.tail->r.expr = inner.head;
            args.tail = inner.tail;
            args.count += inner.count;
            args.expanded |= inner.expanded;
        }
        return make_efun_call_checked(efun_index_of("call_other"), args);
    }
    int t = value->type;
    // Without a call the left side must be a single class value; an array of a class has both bits
    // set and is refused. After an error a 0 literal stands in for the member.
    if (!(t & CT_CLASS) || (t & CT_ARRAY)) {
        yyerror("Left argument of -> is not a class");
        return make_number(0);
    }
    int member_type;
    int idx = find_class_member(t & CT_BASE_MASK, name.c_str(), &member_type);
    if (idx < 0) {
        report("Class '" + std::string(class_name(t & CT_BASE_MASK)) + "' has no member '" + name + "'");
        return make_number(0);
    }
    parse_node_t *n = new_node();
    n->kind = NODE_UNARY_OP_1;
    n->v.number = F_MEMBER;
    n->l.number = idx;
    n->r.expr = value;
    n->type = static_cast<uint8_t>(member_type);
    return n;
}

// catch / time_expression: a block or a parenthesised comma expression.
parse_node_t *parse_special_body() {
    // The context is switched for the length of the body and put back afterwards, so a catch
    // inside another one restores the outer state correctly.
    int saved = ps.context;
    ps.context = SPECIAL_CONTEXT;
    parse_node_t *body;
    if (peek().token == '{') {
        body = parse_block(false);
    } else {
        expect('(');
        // The parenthesised form discards the value of its expression, so that it leaves as little
        // behind as a block does.
        body = insert_pop_value(parse_comma_expression());
        expect(')');
    }
    ps.context = saved;
    return body;
}

// "," lvalue lvalue-list up to ")".
parse_node_t *parse_lvalue_list(int *count) {
    arg_list_t list{};
    while (accept(',')) {
        parse_node_t *e = parse_postfix_value();
        add_argument(list, make_lvalue(e, F_ASSIGN), false);
    }
    expect(')');
    *count = list.count;
    return list.head;
}

// Keeps the ordinary arguments in `l` and the places to be filled in `r`. Reading the lvalues also
// consumes the closing parenthesis, so callers must stop right after their last fixed argument.
parse_node_t *make_lvalue_efun(int op, arg_list_t &args) {
    int count;
    parse_node_t *lvalues = parse_lvalue_list(&count);
    parse_node_t *n = new_node();
    n->kind = NODE_LVALUE_EFUN;
    n->v.number = op;
    n->l.expr = args.head;
    n->r.expr = lvalues;
    n->type = CT_INT;
    return n;
}

// `fixed` is the number of leading value arguments, 2 for sscanf and 3 for parse_command. Whatever
// follows them is read as lvalues.
parse_node_t *parse_sscanf(int op, int fixed) {
    next_token();
    expect('(');
    arg_list_t args{};
    for (int i = 0; i < fixed; i++) {
        if (i) expect(',');
        add_argument(args, parse_expression(), false);
    }
    return make_lvalue_efun(op, args);
}

// Handles two forms: `new(class NAME, member: value, ...)` makes a class record, and anything else
// is treated as a call of clone_object.
parse_node_t *parse_new() {
    next_token();
    expect('(');
    if (accept(L_CLASS)) {
        token_t t = peek();
        int ci = -1;
        std::string name;
        if (is_name(t.token)) {
            name = read_name();
            ident_hash_elem_t *ihe = lookup_ident(name.c_str());
            if (ihe) ci = ihe->class_index;
        } else {
            syntax_error();
        }
        if (ci < 0) report("Undefined class '" + name + "'");
        // member-initialisers: "," NAME ":" expression
        std::vector<parse_node_t *> values;
        // An undefined class gets size 0, so that the code below can run without touching the
        // class table.
        int size = ci >= 0 ? comp->classes[ci].size : 0;
        values.assign(size, nullptr);
        bool any = false;
        while (accept(',')) {
            std::string member = read_name();
            expect(':');
            parse_node_t *e = parse_expression();
            // The member and its value have been read by this point even when the class is
            // unknown, which keeps the tokens in step and reports errors inside the value.
            if (ci < 0) continue;
            int mtype;
            int idx = find_class_member(ci, member.c_str(), &mtype);
            if (idx < 0) {
                report("Class '" + name + "' has no member '" + member + "'");
                continue;
            }
            if (checking() && !compatible_types(e->type, mtype))
                report("Type mismatch " + type_pair(mtype, e->type) + " when initializing " + member);
            // Values are stored by member position, not by the order written. Naming a member
            // twice keeps the later value.
            values[idx] = e;
            any = true;
        }
        expect(')');
        int type = ci >= 0 ? (CT_CLASS | ci) : CT_MIXED;
        if (ci < 0) return make_number(0);
        // Without initialisers a shorter instruction does the job and no list of zeros is needed.
        if (!any) return make_opcode_1(F_NEW_EMPTY_CLASS, ci, type);
        parse_node_t *list = nullptr;
        // Built from the last member to the first so that the chain runs in member order. For
        // three members with just the second one given as v the result is (0, (v, 0)).
        for (int i = size - 1; i >= 0; i--) list = make_two_values(values[i] ? values[i] : make_number(0), list);
        parse_node_t *n = new_node();
        n->kind = NODE_UNARY_OP_1;
        n->v.number = F_NEW_CLASS;
        n->l.number = ci;
        n->r.expr = list;
        n->type = static_cast<uint8_t>(type);
        return n;
    }
    arg_list_t args = parse_argument_list(')');
    // A simulated efun takes precedence over the efun here as it does in an ordinary call.
    ident_hash_elem_t *ihe = lookup_ident("clone_object");
    if (ihe && ihe->simul_index >= 0) return make_simul_call(ihe, args);
    return make_efun_call_checked(efun_index_of("clone_object"), args);
}

// efun "::" NAME "(" arguments ")".
parse_node_t *parse_efun_call() {
    next_token();
    expect(L_COLON_COLON);
    std::string name;
    if (accept(L_NEW)) name = "new";
    else name = read_name();
    expect('(');
    // The arguments are read before the name is looked up, so the parser stands after the whole
    // call even when the efun turns out to be unknown.
    arg_list_t args = parse_argument_list(')');
    std::string efun = name == "new" ? "clone_object" : name;
    int idx = efun_index_of(efun.c_str());
    if (idx < 0) {
        report("Unknown efun: " + name);
        return make_number(0);
    }
    ident_hash_elem_t *ihe = lookup_ident(efun.c_str());
    // Permission is needed just when a simulated efun hides the name; without one, `efun::`
    // changes nothing and the hook is not asked.
    if (ihe && ihe->simul_index >= 0) {
        std::string file = "/" + std::string(current_file);
        // The hook gets a path with a leading slash and without the suffix: "a/b.c" is passed as
        // "/a/b".
        if (file.size() > 2 && file.compare(file.size() - 2, 2, ".c") == 0) file.resize(file.size() - 2);
        std::string main = "/" + std::string(main_file_name());
        if (!compiler_hooks.valid_override(file.c_str(), efun.c_str(), main.c_str())) {
            yyerror("Invalid simulated efunction override");
            return make_undefined_call(name.c_str(), args);
        }
    }
    return make_efun_call_checked(idx, args);
}

// A function name followed by "::": prefix::NAME "(" arguments ")".
parse_node_t *parse_inherited_call(const std::string &prefix) {
    expect(L_COLON_COLON);
    std::string name = read_name();
    expect('(');
    arg_list_t args = parse_argument_list(')');
    std::string full = prefix.empty() ? name : prefix + "::" + name;
    parse_node_t *n = arrange_call_inherited(full.c_str(), args);
    if (!n) return make_number(0);
    mark_uses_program();
    return n;
}

// "([" pairs "])".
parse_node_t *parse_mapping_literal() {
    // Keys and values alternate in one flat chain and the stored count covers both, so two pairs
    // give 4. A trailing comma is accepted.
    arg_list_t items{};
    while (peek().token != ']') {
        parse_node_t *k = parse_expression();
        expect(':');
        parse_node_t *v = parse_expression();
        add_argument(items, k, false);
        add_argument(items, v, false);
        if (!accept(',')) break;
    }
    expect(']');
    expect(')');
    parse_node_t *n = new_node();
    n->kind = NODE_CALL_1;
    n->v.number = F_AGGREGATE_ASSOC;
    n->l.number = items.count;
    n->r.expr = items.head;
    n->type = CT_MAPPING;
    return n;
}

// An array literal of the values in `items`.
parse_node_t *make_aggregate(const arg_list_t &items) {
    parse_node_t *n = new_node();
    n->kind = NODE_CALL_1;
    n->v.number = F_AGGREGATE;
    n->l.number = items.count;
    n->r.expr = items.head;
    n->type = CT_MIXED | CT_ARRAY;
    return n;
}

parse_node_t *parse_array_literal() {
    arg_list_t items = parse_argument_list('}');
    expect(')');
    return make_aggregate(items);
}

// Bound arguments as an array literal node, or null for none.
parse_node_t *bound_array(const arg_list_t &bound) { return bound.count ? make_aggregate(bound) : nullptr; }

// Packs the kind into the low 8 bits and the index above them, so a kind must stay below 256. Kind
// 2 with index 5 would be 2 + 5 * 256 = 1282. The two child nodes may be null.
parse_node_t *make_fp(int kind, int index, parse_node_t *bound, parse_node_t *body) {
    parse_node_t *n = new_node();
    n->kind = NODE_FUNCTION_CONSTRUCTOR;
    n->v.number = kind | (index << 8);
    n->l.expr = bound;
    n->r.expr = body;
    n->type = CT_FUNCTION;
    return n;
}

// "(:" name ... ":)" with the name resolved by the lexer.
parse_node_t *parse_named_function_pointer() {
    token_t t = next_token();
    // The lexer packs its token the same way make_fp() packs a node: kind in the low byte, index
    // above it. What the index refers to depends on the kind.
    int kind = t.number & 0xFF;
    int index = t.number >> 8;
    arg_list_t bound{};
    if (accept(',')) {
        while (peek().token != ':') {
            add_argument(bound, parse_expression(), false);
            if (!accept(',')) break;
        }
    }
    expect(':');
    expect(')');
    switch (kind) {
    case FP_OPEN_FUNCTION:
        mark_uses_program();
        return make_fp(FP_LOCAL, index, bound_array(bound), nullptr);
    case FP_OPEN_EFUN: {
        // For an efun the index points into `predefs`, but the node needs the opcode, so it is
        // translated here.
        int token = predefs[index].token & EFUN_TOKEN_MASK;
        return make_fp(FP_EFUN, token, bound_array(bound), nullptr);
    }
    case FP_OPEN_SIMUL: return make_fp(FP_SIMUL, index, bound_array(bound), nullptr);
    case FP_OPEN_LOCAL:
        yyerror("Illegal to use local variable in functional.");
        return make_number(0);
    // A global variable's name is no function, so a small functional is made whose body reads the
    // variable. It refers to this program's variables and so is marked not bindable.
    case FP_OPEN_GLOBAL: {
        mark_uses_program();
        parse_node_t *body = make_opcode_1(F_GLOBAL, index, comp->variables[index].type & CT_TYPE_MASK);
        return make_fp(FP_FUNCTIONAL | FP_NOT_BINDABLE, 0, nullptr, body);
    }
    }
    syntax_error();
}

// "(:" comma-expression ":)": the first expression is the body, the rest
// bound values. The values of the body's $(...) expressions are bound in
// front of them, so the body finds them as its first locals and $N after
// them.
parse_node_t *parse_functional() {
    next_token();
    // The contexts live in a fixed array, so the depth must be checked before a slot is taken.
    // Parsing is abandoned by an exception since there is no context to continue in.
    if (ps.fpc_depth >= MAX_FP_NESTING) {
        yyerror("parser stack overflow");
        throw parse_abandoned_t{};
    }
    fp_context_t &ctx = ps.fpc[ps.fpc_depth++];
    ctx = fp_context_t{FPC_FUNCTIONAL, 0, false, false, {}, nullptr};
    parse_node_t *body = parse_expression();
    // The context is closed before the bound values are read, because those are evaluated where
    // the functional is made. A local variable is therefore legal in them but not in the body.
    ps.fpc_depth--;
    // A copy is needed because a functional inside one of the bound values would reuse the same
    // array slot.
    fp_context_t done = ctx;
    close_functional_context();
    // The enclosing functional contains this one, so it depends on the program as well.
    if (done.uses_program) mark_uses_program();
    // Captured values take the first local slots, so each parameter moves up by their number. This
    // has to wait for the end of the body, as a `$(...)` may follow a parameter: with one captured
    // value, parameter number 0 becomes slot 1.
    for (parse_node_t *p = done.parameters; p; p = p->l.expr) p->v.number += done.values.count;
    arg_list_t bound = done.values;
    int num_bound = 0;
    while (accept(',')) {
        add_argument(bound, parse_expression(), false);
        num_bound++;
    }
    expect(':');
    expect(')');
    if (body->kind == NODE_STRING) yyerror("Function pointer returning string constant is NOT a function call");
    // The frame must hold the captured values plus whichever is larger, the highest parameter used
    // or the number of bound values. One captured value, max_param 3 and one bound value give 1 +
    // 3 = 4.
    int num_args = done.values.count + (done.max_param > num_bound ? done.max_param : num_bound);
    int kind = FP_FUNCTIONAL | (done.uses_program ? FP_NOT_BINDABLE : 0);
    return make_fp(kind, num_args, bound_array(bound), body);
}

// "$" "(" comma-expression ")" in a functional: evaluated by the code that
// makes the functional (so it may use that function's locals); the body
// reads the value from its local slot.
parse_node_t *parse_captured_value() {
    next_token();
    expect('(');
    fp_context_t *fp = current_fp_context();
    // The expression is still parsed after the error, so that the parser finds its way to the
    // closing parenthesis.
    if (!fp || fp->kind != FPC_FUNCTIONAL) {
        yyerror(fp ? "$(expression) illegal inside anonymous function pointer."
                   : "$(expression) illegal outside of function pointer.");
        parse_comma_expression();
        expect(')');
        return make_number(0);
    }
    // The destructor clears the flag when an exception leaves the function too, as
    // parse_functional() can throw from inside the expression.
    struct suspension_t {
        fp_context_t *fp;
        ~suspension_t() { fp->suspended = false; }
    } suspension{fp};
    // From here to the end of the expression, current_fp_context() sees past this functional. That
    // is what allows locals of the surrounding function in `$(x)`.
    fp->suspended = true;
    parse_node_t *value = parse_comma_expression();
    fp->suspended = false;
    expect(')');
    // The count before appending is the slot of the new value: the first captured value is slot 0,
    // the second slot 1. The body is given a direct local read, without the check in
    // variable_reference() that forbids locals.
    int slot = fp->values.count;
    add_argument(fp->values, value, false);
    return make_opcode_1(F_LOCAL, slot, value->type);
}

// NAME when not followed by "(" or "::".
parse_node_t *name_primary(const token_t &t) {
    // A plain identifier has no table entry, so it cannot name any variable. Its text is copied
    // before the scratch space is released, as the message still needs it.
    if (t.token == L_IDENTIFIER) {
        std::string name = t.string;
        scratch_free(t.string);
        report("Undefined variable '" + name + "'");
        return undefined_variable_node();
    }
    return variable_reference(t.ihe, t.ihe->name);
}

parse_node_t *parse_base_primary() {
    depth_guard_t guard;
    token_t t = peek();
    switch (t.token) {
    case L_NUMBER: next_token(); return make_number(t.number);
    case L_REAL: next_token(); return make_real(t.real);
    case L_STRING: return parse_string_constant();
    case L_PARAMETER: {
        next_token();
        parse_node_t *n = new_node();
        n->kind = NODE_PARAMETER;
        n->v.number = t.number;
        n->type = CT_MIXED;
        fp_context_t *fp = current_fp_context();
        // The node is linked into the context's list through `l`, so parse_functional() can
        // renumber it later. `max_param` holds the highest number seen plus one, which is the
        // count of parameters the functional needs.
        if (fp && fp->kind == FPC_FUNCTIONAL) {
            if (fp->max_param < t.number + 1) fp->max_param = t.number + 1;
            n->l.expr = fp->parameters;
            fp->parameters = n;
        } else if (ps.fpc_depth > 0 && ps.fpc[ps.fpc_depth - 1].kind == FPC_FUNCTIONAL) {
            // The lexer saw the functional; the $(...) around this $N did not.
            yyerror(fp ? "$var illegal inside anonymous function pointer." : "$var illegal outside of function pointer.");
        }
        return n;
    }
    case '$': return parse_captured_value();
    case L_IDENTIFIER:
    case L_DEFINED_NAME: {
        next_token();
        if (peek().token == '(') {
            next_token();
            arg_list_t args = parse_argument_list(')');
            std::string name = name_text(t);
            if (t.token == L_IDENTIFIER) scratch_free(t.string);
            // The arguments may have defined this very name, as in `f(f())`. The null entry does
            // no harm then, since make_undefined_call() looks the name up again and finds the
            // slot.
            return resolve_call(t.token == L_DEFINED_NAME ? t.ihe : nullptr, name.c_str(), args);
        }
        if (peek().token == L_COLON_COLON) {
            std::string prefix = name_text(t);
            if (t.token == L_IDENTIFIER) scratch_free(t.string);
            return parse_inherited_call(prefix);
        }
        return name_primary(t);
    }
    case L_COLON_COLON: return parse_inherited_call("");
    case L_BASIC_TYPE:
        // A type keyword can also be the name of an inherited program, as in `object::create()`.
        // ctype_name() ends with a blank, which has to go before "::" is added.
        if (peek(1).token == L_COLON_COLON) {
            next_token();
            std::string prefix = ctype_name(t.number);
            while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
            return parse_inherited_call(prefix);
        }
        if (peek(1).token == '(') return parse_anonymous_function();
        syntax_error();
    case L_EFUN: return parse_efun_call();
    case L_NEW: return parse_new();
    case L_CATCH: {
        next_token();
        parse_node_t *n = new_node();
        n->kind = NODE_CATCH;
        n->r.expr = parse_special_body();
        n->type = CT_MIXED;
        return n;
    }
    case L_TIME_EXPRESSION: {
        next_token();
        parse_node_t *n = new_node();
        n->kind = NODE_TIME_EXPRESSION;
        n->r.expr = parse_special_body();
        n->type = CT_INT;
        return n;
    }
    case L_SSCANF: return parse_sscanf(F_SSCANF, 2);
    case L_PARSE_COMMAND: return parse_sscanf(F_PARSE_COMMAND, 3);
    case L_MAPPING_OPEN: next_token(); return parse_mapping_literal();
    case L_ARRAY_OPEN: next_token(); return parse_array_literal();
    case L_FUNCTION_OPEN: return parse_functional();
    case L_NAMED_FUNCTION_OPEN: return parse_named_function_pointer();
    case '(': {
        next_token();
        // `(*f)(a, b)` is rewritten as evaluate(f, a, b), joining the lists the same way as in
        // parse_arrow().
        if (accept('*')) {
            parse_node_t *f = parse_comma_expression();
            expect(')');
            expect('(');
            arg_list_t inner = parse_argument_list(')');
            arg_list_t args{};
            add_argument(args, f, false);
            if (inner.head) {
                args.tail->r.expr = inner.head;
                args.tail = inner.tail;
                args.count += inner.count;
                args.expanded |= inner.expanded;
            }
            return make_efun_call_checked(efun_index_of("evaluate"), args);
        }
        parse_node_t *e = parse_comma_expression();
        expect(')');
        return e;
    }
    }
    syntax_error();
}

}  // namespace

// Applies index and arrow links from left to right, so `a[1]->b` takes member b of a[1]. It stops
// before `++`, `--` and assignment, which lets the lvalue lists use it directly.
parse_node_t *parse_postfix_value() {
    parse_node_t *value = parse_base_primary();
    chain_guard_t chain;
    for (;;) {
        if (accept('[')) {
            // A long chain makes the tree deeper without any recursion in this function, so links
            // are counted separately from the nesting that depth_guard_t watches.
            chain.add_link();
            value = parse_index(value);
        } else if (accept(L_ARROW)) {
            chain.add_link();
            value = parse_arrow(value);
        } else {
            return value;
        }
    }
}

namespace {

// Assignment is handled here, next to the primary, and so binds more tightly on its left than any
// operator: `a + b = c` is `a + (b = c)` and `!x = 5` is `!(x = 5)`.
parse_node_t *parse_postfix() {
    parse_node_t *value = parse_postfix_value();
    switch (peek().token) {
    case L_INC: next_token(); return check_incdec(F_POST_INC, value);
    case L_DEC: next_token(); return check_incdec(F_POST_DEC, value);
    case L_ASSIGN: {
        // The operator is left unread after a literal, so that parse_ternary() reports the illegal
        // left side.
        if (value->kind == NODE_NUMBER || value->kind == NODE_REAL || value->kind == NODE_STRING) return value;
        int op = next_token().number;
        // The right side is a whole expression that may hold another assignment, so `a = b = c`
        // groups as `a = (b = c)`.
        parse_node_t *rhs = parse_expression();
        return make_assignment(value, op, rhs);
    }
    }
    return value;
}

}  // namespace

// Stops at a comma. Argument lists, mapping entries and bound values depend on that to find their
// separators.
parse_node_t *parse_expression() { return parse_ternary(); }

// The value of a comma expression is its last part, and so is its type. Each earlier part is
// wrapped to drop its value: `a, b, c` becomes ((a dropped, b) dropped, c).
parse_node_t *parse_comma_expression() {
    parse_node_t *e = parse_expression();
    while (accept(',')) {
        parse_node_t *r = parse_expression();
        e = make_two_values(insert_pop_value(e), r);
    }
    return e;
}
