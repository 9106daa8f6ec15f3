// The expression language of #if and #elif: the argument is pushed back
// into the input and read with macro expansion, then evaluated by
// precedence climbing over 32-bit integers that wrap like the runtime's.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "compiler/lex_internal.h"
#include "values/lpc_int.h"

namespace {

// OP_NONE means that no operator follows, which ends the current expression. OP_ILLEGAL marks a
// lone '=' or '!' where a binary operator is due, and cond_expr makes it fatal.
enum cond_op_t { OP_NONE, OP_ILLEGAL, OP_MUL, OP_DIV, OP_MOD, OP_ADD, OP_SUB, OP_LSH, OP_RSH, OP_LT, OP_LE,
                 OP_GT, OP_GE, OP_EQ, OP_NE, OP_AND, OP_XOR, OP_OR, OP_LAND, OP_LOR, OP_COND };

// len is how many characters cond_expr steps over once it accepts the operator; peeking leaves
// them unread.
struct op_info_t {
    cond_op_t op;
    int prec;  // a binary operator applies while its precedence is above the level parsed
    int len;
};

// Nesting of operands and subexpressions; macros can make an argument of
// any length, so the recursion is bounded here.
constexpr int MAX_COND_DEPTH = 200;
// Shared by cond_operand and cond_expr, so a pair of brackets costs two levels: "(1)" reaches
// depth 4, a plain "1" depth 2.
int cond_depth = 0;

// One level deeper into the expression; false (with the error reported)
// beyond MAX_COND_DEPTH.
struct cond_nesting_t {
    bool ok;
    // The count goes up even when the limit is hit, because the destructor runs either way and
    // must find its own increment to undo.
    cond_nesting_t() : ok(++cond_depth <= MAX_COND_DEPTH) {
        if (!ok) lex_fatal("expression nested too deeply in %cif", '#');
    }
    ~cond_nesting_t() { cond_depth--; }
};
constexpr int HEX_BASE = 16;
constexpr int OCTAL_BASE = 8;
constexpr int DECIMAL_BASE = 10;

// Skips blanks; the character at outp, or 0 at the end of the argument.
int cond_peek() {
    while (!at_input_end() && is_blank(*outp)) outp++;
    // The cast keeps bytes above 127 from turning into negative values.
    return at_input_end() ? 0 : static_cast<unsigned char>(*outp);
}

// Tests two-character operators before their one-character prefixes, so "<<" is never taken as
// '<'.
op_info_t peek_operator() {
    int c = cond_peek();
    // At the end of the argument nothing beyond outp is looked at.
    char next = c ? outp[1] : 0;
    switch (c) {
    case '*': return {OP_MUL, 11, 1};
    case '/': return {OP_DIV, 11, 1};
    case '%': return {OP_MOD, 11, 1};
    case '+': return {OP_ADD, 10, 1};
    case '-': return {OP_SUB, 10, 1};
    case '<':
        if (next == '<') return {OP_LSH, 9, 2};
        if (next == '=') return {OP_LE, 8, 2};
        return {OP_LT, 8, 1};
    case '>':
        if (next == '>') return {OP_RSH, 9, 2};
        if (next == '=') return {OP_GE, 8, 2};
        return {OP_GT, 8, 1};
    case '=': return next == '=' ? op_info_t{OP_EQ, 7, 2} : op_info_t{OP_ILLEGAL, 0, 0};
    case '!': return next == '=' ? op_info_t{OP_NE, 7, 2} : op_info_t{OP_ILLEGAL, 0, 0};
    case '&': return next == '&' ? op_info_t{OP_LAND, 3, 2} : op_info_t{OP_AND, 6, 1};
    case '^': return {OP_XOR, 5, 1};
    case '|': return next == '|' ? op_info_t{OP_LOR, 2, 2} : op_info_t{OP_OR, 4, 1};
    case '?': return {OP_COND, 1, 1};
    // ')' and ':' land here too, which is how a nested cond_expr hands control back to the bracket
    // or '?' that started it.
    default: return {OP_NONE, 0, 0};
    }
}

// Both operands are already evaluated on entry, so && and || do not short-circuit: "0 && 1/0"
// still reports the division.
int32_t apply_operator(cond_op_t op, int32_t a, int32_t b) {
    switch (op) {
    case OP_MUL: return lpc_mul(a, b);
    case OP_DIV:
        if (b == 0) {
            lex_fatal("division by 0 in %cif", '#');
            return a;
        }
        return lpc_div(a, b);
    case OP_MOD:
        if (b == 0) {
            lex_fatal("modulo by 0 in %cif", '#');
            return a;
        }
        return lpc_mod(a, b);
    case OP_ADD: return lpc_add(a, b);
    case OP_SUB: return lpc_sub(a, b);
    case OP_LSH: return lpc_lsh(a, b);
    case OP_RSH: return lpc_rsh(a, b);
    case OP_LT: return a < b;
    case OP_LE: return a <= b;
    case OP_GT: return a > b;
    case OP_GE: return a >= b;
    case OP_EQ: return a == b;
    case OP_NE: return a != b;
    case OP_AND: return a & b;
    case OP_XOR: return a ^ b;
    case OP_OR: return a | b;
    case OP_LAND: return a && b;
    case OP_LOR: return a || b;
    default: return a;
    }
}

// INT_MAX for a non-digit fails the "below base" test for any base, which ends the number.
int digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return INT_MAX;
}

// Decimal, octal with a leading 0, hex with 0x; a digit counts only while
// its value is below the base.
int32_t read_number() {
    int base = DECIMAL_BASE;
    if (*outp == '0') {
        outp++;
        base = OCTAL_BASE;
        if (*outp == 'x' || *outp == 'X') {
            outp++;
            base = HEX_BASE;
        }
    }
    // Unsigned arithmetic wraps on overflow, so 4294967295 becomes -1. For 0x1F, v goes 1, then 1
    // * 16 + 15 = 31. In "08" the 8 is no octal digit: the result is 0 and the 8 stays unread.
    uint32_t v = 0;
    while (!at_input_end() && digit_value(*outp) < base) {
        v = v * base + digit_value(*outp);
        outp++;
    }
    return static_cast<int32_t>(v);
}

std::string read_name() {
    std::string name;
    while (!at_input_end() && is_ident_char(*outp)) name += *outp++;
    return name;
}

// defined(NAME), after the word "defined".
int32_t read_defined() {
    // The name is read straight from the input, without expansion, since the question is whether
    // the macro itself exists. A missing bracket is reported, but the lookup still goes ahead.
    bool paren = cond_peek() == '(';
    if (paren) {
        outp++;
    } else {
        lex_error("Missing ( in defined");
    }
    // Called only to skip blanks before the name.
    cond_peek();
    std::string name = read_name();
    if (paren) {
        if (cond_peek() == ')') {
            outp++;
        } else {
            lex_error("Missing ) in defined");
        }
    }
    return lookup_define(name.c_str()) != nullptr;
}

int32_t cond_expr(int level);

// Prefix operators recurse into this function rather than cond_expr, so they bind tighter than any
// binary operator: "-2+3" is (-2)+3 = 1.
int32_t cond_operand() {
    cond_nesting_t nesting;
    if (!nesting.ok) return 0;
    for (;;) {
        int c = cond_peek();
        switch (c) {
        case 0:
        case ')':
            lex_fatal("missing expression in %cif", '#');
            return 0;
        case '(': {
            outp++;
            int32_t v = cond_expr(0);
            if (lex_stopped) return 0;
            if (cond_peek() == ')') {
                outp++;
            } else {
                lex_error("bracket not paired in #if");
            }
            return v;
        }
        case '~':
            outp++;
            return ~cond_operand();
        case '!':
            outp++;
            return !cond_operand();
        case '-':
            outp++;
            return lpc_neg(cond_operand());
        case '+':
            outp++;
            return cond_operand();
        default:
            break;
        }
        if (c >= '0' && c <= '9') return read_number();
        if (is_ident_start(c)) {
            std::string name = read_name();
            // Must come before the macro lookup, or the argument of defined would be lost to
            // expansion.
            if (name == "defined") return read_defined();
            defn_t *d = lookup_define(name.c_str());
            // An undefined name counts as 0 instead of being an error.
            if (!d) return 0;
            expand_result_t r = expand_macro(d);
            if (r != EXPAND_DONE) return 0;
            // Reads the operand afresh after the expansion, which may begin with a sign, a bracket
            // or another macro name.
            continue;
        }
        // c cannot be 0 here, which matters because strchr would match the terminating NUL.
        if (strchr("*/%<>=&^|?:", c)) {
            lex_fatal("illegal unary operator in %cif", '#');
        } else {
            lex_fatal("illegal character in %cif", '#');
        }
        return 0;
    }
}

// Takes operators that bind tighter than `level` and leaves the rest to the caller. In "2+3*4" the
// right side of '+' is parsed at level 10, takes '*' (11) and yields 12, giving 14. In "8-3-2" the
// second '-' (10) is not above 10, so the result is (8-3)-2 = 3.
int32_t cond_expr(int level) {
    cond_nesting_t nesting;
    if (!nesting.ok) return 0;
    int32_t v = cond_operand();
    while (!lex_stopped) {
        op_info_t op = peek_operator();
        if (op.op == OP_ILLEGAL) {
            lex_fatal("illegal operator use in %cif", '#');
            return 0;
        }
        if (op.op == OP_NONE || op.prec <= level) return v;
        outp += op.len;
        if (op.op == OP_COND) {
            int32_t yes = cond_expr(0);
            if (lex_stopped) return 0;
            if (cond_peek() != ':') {
                lex_error("'?' without ':' in #if");
                return v;
            }
            outp++;
            // Level 0 lets the else part take a further '?', so chained conditionals group to the
            // right. Both branches are parsed and evaluated whatever v is.
            int32_t no = cond_expr(op.prec - 1);
            v = v ? yes : no;
            continue;
        }
        int32_t rhs = cond_expr(op.prec);
        if (lex_stopped) return 0;
        v = apply_operator(op.op, v, rhs);
    }
    // Reached only once lex_stopped is set; the value has no meaning then.
    return 0;
}

}  // namespace

int eval_condition(const char *arg, bool *leftover) {
    *leftover = false;
    // Kept as a distance from the buffer's end, so it still marks the old position after text is
    // pushed in and outp moves.
    cond_stop = cur_buf.end - outp;
    if (!add_input(arg, strlen(arg))) {
        cond_stop = -1;
        return 0;
    }
    int32_t v = cond_expr(0);
    // Text remaining after a full expression, as in "1 2", makes handle_if reject the condition.
    if (!lex_stopped) *leftover = cond_peek() != 0;
    // Drops any unread part of the argument and returns to where the directive line stopped, since
    // callers go on from its newline.
    outp = cur_buf.end - cond_stop;
    cond_stop = -1;
    return v;
}
