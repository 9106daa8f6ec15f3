// The parser: a recursive-descent reading of the LPC grammar with its
// recovery points (a failed definition, a failed statement up to ";", an
// error as the left side of an assignment), declarations and statements.
// Expressions are in grammar_expr.cpp.
#include "compiler/grammar.h"

#include <cstring>
#include <string>

#include "bytecode/opcodes.h"
#include "bytecode/program.h"
#include "compiler/compiler.h"
#include "compiler/generate.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/scratchpad.h"

// Parser state shared by the parsing functions: tokens read ahead, nesting depth, context bits and
// function-pointer contexts. yyparse() resets it as a whole before a parse.
parser_state_t ps;

namespace {

// Raised by syntax_error, caught at the recovery points.
struct syntax_error_t {};

// Tokens read since the last syntax error; a new error is reported only
// after three tokens were accepted, as an LR parser's recovery does.
int tokens_since_error = 3;
// Lexer function-pointer contexts open that the parser has not closed.
int open_lex_contexts = 0;

// Copies the token's value out of yylval, which the next yylex() call may overwrite; this is what
// allows several tokens to be held ahead. L_FUNCTION_OPEN is counted when it is read, even if the
// parser never consumes it, so that recovery knows how many lexer contexts to close.
token_t read_token() {
    token_t t{};
    t.token = yylex();
    t.line = current_line + current_line_base;
    switch (t.token) {
    case L_STRING:
    case L_IDENTIFIER: t.string = yylval.string; break;
    case L_DEFINED_NAME: t.ihe = yylval.ihe; break;
    case L_REAL: t.real = yylval.real; break;
    case L_FUNCTION_OPEN:
        open_lex_contexts++;
        t.number = yylval.number;
        break;
    default: t.number = yylval.number; break;
    }
    // The program format numbers lines in 15 bits: a program cannot be made
    // once the source passes them, so the parse stops there.
    if (t.line > MAX_ABSOLUTE_LINE) {
        yyerror("Too many lines in the program");
        throw parse_abandoned_t{};
    }
    return t;
}

bool is_name(int token) { return token == L_IDENTIFIER || token == L_DEFINED_NAME; }

// Returns an independent copy of the name. The text of an unknown identifier is scratch memory and
// is released here; the name of a defined one belongs to its identifier entry and is left alone.
std::string take_name() {
    token_t t = peek();
    if (!is_name(t.token)) syntax_error();
    next_token();
    if (t.token == L_DEFINED_NAME) return t.ihe->name;
    std::string s = t.string;
    scratch_free(t.string);
    return s;
}

void close_lex_context() { close_functional_context(); }

// Skips to the end of a failed statement: past a ";" at this nesting, or
// up to a "}" that closes it (left for the caller).
void skip_statement() {
    int depth = 0;
    for (;;) {
        int t = peek().token;
        if (t == LEX_EOF) return;
        if (t == '{') depth++;
        if (t == '}') {
            if (depth == 0) return;
            depth--;
            // A block that opened within the skipped text also ends the skip. For a failed "foo {
            // a; } b;" parsing resumes at b.
            if (depth == 0) {
                next_token();
                return;
            }
        }
        next_token();
        if (t == ';' && depth == 0) return;
    }
}

}  // namespace

// The count and the lexer's context stack go down together. With no context open the call does
// nothing.
void close_functional_context() {
    if (open_lex_contexts > 0) {
        open_lex_contexts--;
        pop_function_context();
    }
}

// Looks only at a token that has already been read and never calls the lexer, unlike peek().
bool peek_is_eof() { return ps.num_look > 0 && ps.look[0].token == LEX_EOF; }

// Reads just as many tokens as needed to reach position n, counted from 0. The reference points
// into the queue, whose contents shift with next_token(), so a caller that goes on consuming must
// copy the token first.
token_t &peek(int n) {
    while (ps.num_look <= n) ps.look[ps.num_look++] = read_token();
    return ps.look[n];
}

token_t next_token() {
    peek();
    token_t t = ps.look[0];
    for (int i = 1; i < ps.num_look; i++) ps.look[i - 1] = ps.look[i];
    ps.num_look--;
    // The line comes from the token consumed, not from the last one read, so tokens read ahead do
    // not push tree nodes to a later line.
    current_tree_line = t.line;
    tokens_since_error++;
    return t;
}

bool accept(int token) {
    if (peek().token != token) return false;
    next_token();
    return true;
}

void expect(int token) {
    if (!accept(token)) syntax_error();
}

// Does not return; callers rely on that where no value follows the call. The message is given only
// if at least three tokens were consumed since the last error: a second error two tokens later
// throws silently and starts the count again.
void syntax_error() {
    if (peek().token == LEX_EOF && num_parse_error > 0 && tokens_since_error < 3) throw syntax_error_t{};
    if (tokens_since_error >= 3) yyerror("syntax error");
    tokens_since_error = 0;
    throw syntax_error_t{};
}

// One level deeper; beyond the limit the parse is abandoned.
static void enter_nesting() {
    if (++ps.depth > MAX_PARSE_DEPTH) {
        // The count is taken back before throwing because a destructor does not run for a guard
        // whose constructor failed.
        ps.depth--;
        yyerror("parser stack overflow");
        throw parse_abandoned_t{};
    }
}

depth_guard_t::depth_guard_t() { enter_nesting(); }

depth_guard_t::~depth_guard_t() { ps.depth--; }

void chain_guard_t::add_link() {
    enter_nesting();
    // Counted only after the level was entered, so the destructor gives back exactly the levels
    // this chain took, even when the last link hit the limit.
    links++;
}

chain_guard_t::~chain_guard_t() { ps.depth -= links; }

// ---- types ----

bool checking() { return exact_types != 0; }

bool compatible_types(int t1, int t2) {
    // Modifiers play no part in the comparison. The relation is not symmetric: t1 void accepts t2
    // int, but t1 int does not accept t2 void. Callers that want either direction use
    // compatible_types2().
    t1 &= CT_TYPE_MASK;
    t2 &= CT_TYPE_MASK;
    if (t1 == CT_MIXED || t2 == CT_MIXED) return true;
    if (t1 == (CT_MIXED | CT_ARRAY) && (t2 & CT_ARRAY) && !(t2 & CT_CLASS & 0)) return (t2 & CT_ARRAY) != 0;
    if (t2 == (CT_MIXED | CT_ARRAY) && (t1 & CT_ARRAY)) return true;
    // Class types, and arrays other than those settled above, must match exactly. Only plain types
    // reach the switch, where int and float may stand for each other.
    if ((t1 & CT_CLASS) || (t2 & CT_CLASS)) return t1 == t2;
    if ((t1 & CT_ARRAY) || (t2 & CT_ARRAY)) return t1 == t2;
    switch (t1) {
    case CT_UNKNOWN: return false;
    case CT_NO_VALUE: return t2 == CT_NO_VALUE || t2 == CT_VOID || t2 == CT_INT;
    case CT_VOID: return t2 == CT_VOID || t2 == CT_INT;
    case CT_INT:
    case CT_FLOAT: return t2 == CT_INT || t2 == CT_FLOAT;
    default: return t1 == t2;
    }
}

bool compatible_types2(int t1, int t2) { return compatible_types(t1, t2) || compatible_types(t2, t1); }

std::string ctype_name(int type) {
    char buf[256];
    get_type_name(buf, buf + sizeof buf, type);
    return buf;
}

std::string type_pair(int t1, int t2) {
    char buf[512];
    get_two_types(buf, buf + sizeof buf, t1, t2);
    return buf;
}

void type_error_msg(const char *message, int type) { type_error(message, type); }

bool at_basic_type() {
    const token_t &t = peek();
    if (t.token == L_BASIC_TYPE) return true;
    // The word "class" begins a type only when a name follows it, which takes a second token of
    // lookahead.
    if (t.token == L_CLASS && is_name(peek(1).token)) return true;
    return false;
}

// A class type is its index joined with CT_CLASS. An undefined class is reported and then treated
// as mixed, which is compatible with other types, so later uses do not raise further type errors.
int parse_basic_type() {
    token_t t = peek();
    if (t.token == L_BASIC_TYPE) {
        next_token();
        return t.number;
    }
    if (t.token == L_CLASS) {
        next_token();
        std::string name = take_name();
        ident_hash_elem_t *ihe = lookup_ident(name.c_str());
        if (!ihe || ihe->class_index < 0) {
            yyerror(("Undefined class '" + name + "'").c_str());
            return CT_MIXED;
        }
        return CT_CLASS | ihe->class_index;
    }
    syntax_error();
}

int parse_optional_star(int type) {
    // Takes a single "*". A second one is left in the input, where callers look for a name.
    if (accept('*')) return type | CT_ARRAY;
    return type;
}

namespace {

int parse_modifiers() {
    int mods = 0;
    while (peek().token == L_TYPE_MODIFIER) mods |= next_token().number;
    return mods;
}

// ---- local scopes ----

// Drops the locals of a block when it ends, even on unwinding.
struct local_scope_t {
    // Number of locals when the block began. Callers also use it as the first index belonging to
    // the block, to tell a redeclaration from the hiding of an outer name.
    int saved;
    local_scope_t() : saved(current_number_of_locals) {}
    ~local_scope_t() { pop_n_locals(current_number_of_locals - saved); }
};

struct context_guard_t {
    int saved;
    context_guard_t() : saved(ps.context) {}
    ~context_guard_t() { ps.context = saved; }
};

void declare_local(const std::string &name, int type, int block_start) {
    if (type == CT_VOID) yyerror("Illegal to declare local variable of type void.");
    ident_hash_elem_t *ihe = lookup_ident(name.c_str());
    // Only names of the same block clash. With block_start 2, a name at index 1 belongs to an
    // outer block and may be hidden, while one at index 2 is an error. The new local is added even
    // after the message, so parsing can go on with it.
    if (ihe && ihe->local_index >= block_start) {
        yyerror(("Illegal to redeclare local name '" + name + "'").c_str());
    }
    add_local_name(name.c_str(), type);
}

// local-name initialiser: "=" expression as an assignment to local `index`.
parse_node_t *local_initializer(const std::string &name, int index, int type) {
    // The operator token carries its opcode, so forms such as "+=" arrive here as well and are
    // reported. The store is built as F_VOID_ASSIGN_LOCAL, which leaves no value to be popped.
    int op = next_token().number;
    if (op != F_ASSIGN) yyerror("Only '=' is allowed in initializers.");
    parse_node_t *e = parse_expression();
    if (checking() && !compatible_types(e->type, type))
        yyerror(("Type mismatch " + type_pair(type, e->type) + " when initializing " + name).c_str());
    parse_node_t *n = new_node();
    n->kind = NODE_UNARY_OP_1;
    n->v.number = F_VOID_ASSIGN_LOCAL;
    n->l.number = index;
    n->r.expr = e;
    return n;
}

// local-declarations at the start of a block; returns the initialiser code.
parse_node_t *parse_local_declarations(int block_start) {
    parse_node_t *code = nullptr;
    // A basic type followed by "(" starts an expression and not a declaration, so it is left for
    // the statement parser.
    while (at_basic_type() && !(peek().token == L_BASIC_TYPE && peek(1).token == '(')) {
        int base = parse_basic_type();
        do {
            int type = parse_optional_star(base);
            std::string name = take_name();
            // The name is entered before its initialiser is parsed. In "int x = x" the right side
            // therefore means the new x, not one of an outer block.
            declare_local(name, type, block_start);
            int index = current_number_of_locals - 1;
            if (peek().token == L_ASSIGN) code = make_two_values(code, local_initializer(name, index, type));
        } while (accept(','));
        expect(';');
    }
    return code;
}

parse_node_t *parse_statement();

// A statement; after a syntax error in it, null, with the parser state
// put back and the input skipped past the failed statement.
parse_node_t *parse_recovering_statement() {
    // Remembers what an error may leave half changed. Only syntax errors are caught;
    // parse_abandoned_t passes through and ends the whole parse.
    int saved_depth = ps.depth;
    int saved_fpc = ps.fpc_depth;
    int saved_lex = open_lex_contexts;
    int saved_context = ps.context;
    int saved_locals = current_number_of_locals;
    try {
        return parse_statement();
    } catch (syntax_error_t &) {
        ps.depth = saved_depth;
        ps.fpc_depth = saved_fpc;
        ps.context = saved_context;
        pop_n_locals(current_number_of_locals - saved_locals);
        // Skipping comes before the lexer contexts are closed, because the tokens read on the way
        // can open new ones.
        skip_statement();
        while (open_lex_contexts > saved_lex) close_lex_context();
        return nullptr;
    }
}

// Statements up to "}" (not consumed), recovering from failed statements.
parse_node_t *parse_statements() {
    parse_node_t *list = nullptr;
    while (peek().token != '}' && peek().token != LEX_EOF) {
        // Each statement becomes the right half of a new pair, so long bodies nest to the left,
        // the form gen_list() unrolls. A failed statement adds null and the rest of the block is
        // still parsed.
        list = make_two_values(list, parse_recovering_statement());
    }
    return list;
}

parse_node_t *make_branch(int which, bool exit_foreach) {
    parse_node_t *n = new_node();
    n->kind = NODE_CONTROL_JUMP;
    n->v.number = which;
    n->l.number = exit_foreach;
    return n;
}

parse_node_t *parse_return() {
    next_token();
    // exact_types holds the declared type of the current function, or 0 when types are not
    // checked. It says nothing about a function pointer inside that function, so both checks below
    // also ask for fpc_depth 0.
    int ret = exact_types & CT_TYPE_MASK;
    parse_node_t *n = new_node();
    n->kind = NODE_RETURN;
    if (accept(';')) {
        if (checking() && ps.fpc_depth == 0) {
            if ((ret & (CT_ARRAY | CT_CLASS)) || (ret != CT_MIXED && ret != CT_VOID && ret != CT_NO_VALUE))
                yywarn("Non-void functions must return a value.");
        }
        return n;
    }
    parse_node_t *e = parse_comma_expression();
    expect(';');
    if (checking() && ps.fpc_depth == 0 && !compatible_types(e->type, ret))
        yyerror(("Type of returned value doesn't match function return type " + type_pair(e->type, ret)).c_str());
    n->r.expr = e;
    return n;
}

// The fields are those gen_loop() reads: body in v, test in r, increment in l. The kind of loop is
// kept in the node's type field, which for this node is not a value type.
parse_node_t *make_loop(int subkind, parse_node_t *body, parse_node_t *test, parse_node_t *incr) {
    parse_node_t *n = new_node();
    n->kind = NODE_LOOP;
    n->type = static_cast<uint8_t>(subkind);
    n->v.expr = body;
    n->r.expr = test;
    n->l.expr = incr;
    return n;
}

parse_node_t *loop_body(int context) {
    context_guard_t guard;
    // The context is replaced, not extended. A break in a loop inside a switch thus belongs to the
    // loop, and an outer foreach does not affect an inner while. The guard restores the outer
    // context, also when an error is thrown.
    ps.context = context;
    return parse_statement();
}

parse_node_t *parse_while() {
    next_token();
    expect('(');
    parse_node_t *test = parse_comma_expression();
    expect(')');
    parse_node_t *body = loop_body(LOOP_CONTEXT);
    return make_loop(LOOP_WHILE, body, optimize_loop_test(test), nullptr);
}

parse_node_t *parse_do() {
    next_token();
    parse_node_t *body = loop_body(LOOP_CONTEXT);
    expect(L_WHILE);
    expect('(');
    parse_node_t *test = parse_comma_expression();
    expect(')');
    expect(';');
    return make_loop(LOOP_DO_WHILE, body, optimize_loop_test(test), nullptr);
}

parse_node_t *parse_for() {
    next_token();
    // Opened before the variable is declared, so a variable from the first part of the "for" lives
    // until the end of the loop and no longer.
    local_scope_t scope;
    expect('(');
    parse_node_t *init = nullptr;
    if (at_basic_type()) {
        int type = parse_optional_star(parse_basic_type());
        std::string name = take_name();
        declare_local(name, type, scope.saved);
        int index = current_number_of_locals - 1;
        if (peek().token != L_ASSIGN) syntax_error();
        int op = next_token().number;
        if (op != F_ASSIGN) yyerror("Only '=' is allowed in initializers.");
        parse_node_t *e = parse_expression();
        if (checking() && !compatible_types(e->type, type))
            yyerror(("Type mismatch " + type_pair(type, e->type) + " when initializing.").c_str());
        init = new_node();
        init->kind = NODE_UNARY_OP_1;
        init->v.number = F_VOID_ASSIGN_LOCAL;
        init->l.number = index;
        init->r.expr = e;
    } else if (peek().token != ';') {
        init = insert_pop_value(parse_comma_expression());
    }
    expect(';');
    // A missing test counts as the constant 1, which makes an endless loop.
    parse_node_t *test = peek().token == ';' ? make_number(1) : parse_comma_expression();
    expect(';');
    parse_node_t *incr = peek().token == ')' ? nullptr : insert_pop_value(parse_comma_expression());
    expect(')');
    parse_node_t *body = loop_body(LOOP_CONTEXT);
    // An increment of a local whose result is not used becomes the single opcode F_LOOP_INCR with
    // the local's index: for a local in slot 3, F_LOOP_INCR 3 replaces the lvalue push and the
    // F_INC.
    if (incr && incr->kind == NODE_UNARY_OP && incr->v.number == F_INC && incr->r.expr->kind == NODE_OPCODE_1 &&
        incr->r.expr->v.number == F_LOCAL_LVALUE) {
        incr = make_opcode_1(F_LOOP_INCR, incr->r.expr->l.number, CT_VOID);
    }
    return make_two_values(init, make_loop(LOOP_WHILE, body, optimize_loop_test(test), incr));
}

// One foreach variable: an existing variable or a new local.
// Returns the index and sets *global.
int parse_foreach_variable(bool *global, int block_start) {
    *global = false;
    // A typed name declares a new local in the loop's scope. A bare name must already exist, and a
    // local is preferred to a global of the same name. An undefined one is reported and index 0
    // returned, so that the rest of the loop is still parsed.
    if (at_basic_type()) {
        int type = parse_optional_star(parse_basic_type());
        std::string name = take_name();
        declare_local(name, type, block_start);
        return current_number_of_locals - 1;
    }
    token_t t = peek();
    if (t.token == L_DEFINED_NAME) {
        next_token();
        if (t.ihe->local_index >= 0) return t.ihe->local_index;
        if (t.ihe->global_index >= 0) {
            *global = true;
            return t.ihe->global_index;
        }
        yyerror(("Undefined variable '" + std::string(t.ihe->name) + "'").c_str());
        return 0;
    }
    if (t.token == L_IDENTIFIER) {
        next_token();
        yyerror(("Undefined variable '" + std::string(t.string) + "'").c_str());
        scratch_free(t.string);
        return 0;
    }
    syntax_error();
}

parse_node_t *parse_foreach() {
    next_token();
    local_scope_t scope;
    expect('(');
    bool g1, g2 = false;
    int i1 = parse_foreach_variable(&g1, scope.saved), i2 = 0;
    // Bit 1 marks a global first variable, bit 2 a global second one, and bit 4 the presence of a
    // second variable.
    int flags = g1 ? 1 : 0;
    if (accept(',')) {
        i2 = parse_foreach_variable(&g2, scope.saved);
        flags |= 4 | (g2 ? 2 : 0);
    }
    expect(L_IN);
    parse_node_t *container = parse_expression();
    expect(')');
    parse_node_t *body = loop_body(LOOP_CONTEXT | FOREACH_CONTEXT);
    parse_node_t *f = new_node();
    f->kind = NODE_FOREACH;
    // One number carries both indices and the flags, a byte apart. For locals 2 and 3 it is 2 + 3
    // * 256 + 4 * 65536 = 262914. The generator masks each field to a byte, so an index above 255
    // would run into its neighbour.
    f->v.number = i1 | (i2 << 8) | (flags << 16);
    f->l.expr = container;
    return make_two_values(f, make_loop(LOOP_FOREACH, body, nullptr, nullptr));
}

parse_node_t *parse_if() {
    next_token();
    expect('(');
    parse_node_t *c = parse_comma_expression();
    expect(')');
    parse_node_t *then_part = parse_statement();
    parse_node_t *else_part = nullptr;
    // In nested ifs the inner call sees the "else" first, so it belongs to the nearest "if".
    if (accept(L_ELSE)) else_part = parse_statement();
    return make_if(c, then_part, else_part, CT_UNKNOWN);
}

// Makes two linked things: a node in the switch body that marks the place, and a record in
// comp->cases for the jump table. The shared label id connects them, since the node's address is
// looked up by it when the table is written.
parse_node_t *parse_case_label() {
    int line = current_tree_line;
    if (accept(L_DEFAULT)) {
        expect(':');
        if (ps.context & SWITCH_DEFAULT) yyerror("Duplicate default");
        ps.context |= SWITCH_DEFAULT;
        parse_node_t *n = new_node();
        n->kind = NODE_DEFAULT;
        case_label_t label{};
        label.kind = CASE_DEFAULT;
        label.line = line;
        label.node = n;
        label.id = new_label_id();
        n->v.number = label.id;
        comp->cases.push_back(label);
        return n;
    }
    expect(L_CASE);
    bool is_string;
    parse_node_t *low = parse_case_value(&is_string);
    case_label_t label{};
    label.line = current_tree_line;
    label.kind = is_string ? CASE_STRING : CASE_NUMBER;
    label.key = low->v.number;
    // For a string the value is an index into the program's strings; the pointer is kept as well
    // because the generated table is keyed by it.
    if (is_string) label.str = comp->strings[low->v.number];
    if (accept(L_RANGE)) {
        bool high_string;
        parse_node_t *high = parse_case_value(&high_string);
        if (is_string || high_string) {
            yyerror("String case labels not allowed as range bounds");
        } else {
            label.is_range = true;
            label.high = high->v.number;
            ps.context |= SWITCH_RANGES;
        }
    }
    expect(':');
    if (label.kind == CASE_STRING) {
        if (ps.context & SWITCH_NUMBERS) yyerror("Mixed case label list not allowed");
        // The context remembers which kind of label this switch has seen. A plain 0 sets no bit
        // and may stand with either kind: 0 beside "a" is accepted, 5 beside "a" is reported.
        ps.context |= SWITCH_STRINGS;
    } else if (label.key != 0 || label.is_range) {
        if (ps.context & SWITCH_STRINGS) yyerror("Mixed case label list not allowed");
        ps.context |= SWITCH_NUMBERS;
    }
    // The node is made before the range is examined, so even a label without a table entry has its
    // place in the body and a valid id.
    parse_node_t *n = new_node();
    n->kind = label.kind == CASE_STRING ? NODE_CASE_STRING : NODE_CASE_NUMBER;
    label.node = n;
    label.id = new_label_id();
    n->v.number = label.id;
    if (label.is_range && label.high < label.key) {
        // A range whose upper bound is below its lower bound matches nothing.
        return n;
    }
    comp->cases.push_back(label);
    return n;
}

parse_node_t *parse_switch() {
    next_token();
    expect('(');
    parse_node_t *value = parse_comma_expression();
    expect(')');
    expect('{');
    local_scope_t scope;
    context_guard_t guard;
    // The loop bit is kept so that a continue inside the switch still reaches the loop. The bits
    // about labels and the default start afresh, so a nested switch is checked independently of
    // the outer one.
    ps.context = (ps.context & (LOOP_CONTEXT | SPECIAL_CONTEXT)) | SWITCH_CONTEXT;
    // Labels collect in one list for all switches being parsed. The start index separates the
    // labels of this switch from those of the switches around it.
    int first_label = static_cast<int>(comp->cases.size());
    parse_node_t *body = parse_local_declarations(scope.saved);
    // Declarations may come before the first label, statements may not.
    if (peek().token != L_CASE && peek().token != L_DEFAULT) syntax_error();
    while (peek().token != '}' && peek().token != LEX_EOF) {
        if (peek().token == L_CASE || peek().token == L_DEFAULT) {
            body = make_two_values(body, parse_case_label());
            continue;
        }
        body = make_two_values(body, parse_recovering_statement());
    }
    expect('}');
    parse_node_t *n = new_node();
    n->l.expr = value;
    n->r.expr = body;
    return prepare_cases(n, first_label);
}

parse_node_t *parse_statement() {
    depth_guard_t guard;
    token_t t = peek();
    switch (t.token) {
    case ';': next_token(); return nullptr;
    case '{': return parse_block(false);
    case L_IF: return parse_if();
    case L_WHILE: return parse_while();
    case L_DO: return parse_do();
    case L_FOR: return parse_for();
    case L_FOREACH: return parse_foreach();
    case L_SWITCH: return parse_switch();
    case L_RETURN: return parse_return();
    case L_BREAK: {
        next_token();
        expect(';');
        // The switch is asked first because its context can include the bit of an enclosing loop,
        // and a break leaves the innermost of the two.
        if (ps.context & SWITCH_CONTEXT) return make_branch(CJ_BREAK_SWITCH, false);
        if (ps.context & LOOP_CONTEXT) return make_branch(CJ_BREAK, (ps.context & FOREACH_CONTEXT) != 0);
        if (ps.context & SPECIAL_CONTEXT) yyerror("Cannot break out of catch { } or time_expression { }");
        else yyerror("break statement outside loop");
        return nullptr;
    }
    case L_CONTINUE: {
        next_token();
        expect(';');
        // A continue needs no foreach exit: it goes to the bottom of the loop, where
        // F_NEXT_FOREACH decides whether to go on.
        if (ps.context & LOOP_CONTEXT) return make_branch(CJ_CONTINUE, false);
        if (ps.context & SPECIAL_CONTEXT) yyerror("Cannot continue out of catch { } or time_expression { }");
        else yyerror("continue statement outside loop");
        return nullptr;
    }
    case L_CASE:
    // parse_switch() consumes the labels at the top level of its body itself. One met here is
    // outside a switch or inside a nested statement, and is an error.
    case L_DEFAULT: syntax_error();
    }
    parse_node_t *e = parse_comma_expression();
    expect(';');
    return insert_pop_value(e);
}

}  // namespace

parse_node_t *parse_block(bool function_body) {
    depth_guard_t guard;
    expect('{');
    // The scope ends with the block, so its slots can be used again by the next one. Declarations
    // are accepted only ahead of the first statement.
    local_scope_t scope;
    parse_node_t *code = parse_local_declarations(scope.saved);
    code = make_two_values(code, parse_statements());
    expect('}');
    (void)function_body;
    return code;
}

// ---- case label constants ----

namespace {

int32_t case_binary(int op, int32_t a, int32_t b) {
    // Sums, differences, products and left shifts are computed unsigned, so that overflow wraps
    // instead of being undefined: 2147483647 + 1 gives -2147483648. Shift counts use their low
    // five bits, so 1 << 33 is 2.
    uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    switch (op) {
    case F_OR: return a | b;
    case F_XOR: return a ^ b;
    case F_AND: return a & b;
    case F_EQ: return a == b;
    case F_NE: return a != b;
    case F_LT: return a < b;
    case F_LE: return a <= b;
    case F_GT: return a > b;
    case F_GE: return a >= b;
    case F_LSH: return static_cast<int32_t>(ua << (ub & 31));
    case F_RSH: return a >> (ub & 31);
    case F_ADD: return static_cast<int32_t>(ua + ub);
    case F_SUBTRACT: return static_cast<int32_t>(ua - ub);
    case F_MULTIPLY: return static_cast<int32_t>(ua * ub);
    case F_MOD:
        if (b == 0) {
            yyerror("Modulo by zero");
            return 0;
        }
        // Dividing the lowest integer by -1 overflows, which can stop the process. The remainder
        // by -1 is 0 for any value, so the division is left out.
        return b == -1 ? 0 : a % b;
    case F_DIVIDE:
        if (b == 0) {
            yyerror("Division by zero");
            return 0;
        }
        // Negation in unsigned arithmetic replaces the division by -1. The lowest integer yields
        // itself.
        return b == -1 ? static_cast<int32_t>(0u - ua) : a / b;
    }
    return 0;
}

int32_t case_constant(int min_level);

int32_t case_operand() {
    depth_guard_t guard;
    token_t t = next_token();
    switch (t.token) {
    case L_NUMBER: return t.number;
    case '-': {
        token_t n = next_token();
        // The prefix operators take a bare number only: -3 is accepted, -(3) is a syntax error.
        // Parentheses admit a full constant expression, but without a prefix.
        if (n.token != L_NUMBER) syntax_error();
        return static_cast<int32_t>(0u - static_cast<uint32_t>(n.number));
    }
    case L_NOT: {
        token_t n = next_token();
        if (n.token != L_NUMBER) syntax_error();
        return !n.number;
    }
    case '~': {
        token_t n = next_token();
        if (n.token != L_NUMBER) syntax_error();
        return ~n.number;
    }
    case '(': {
        int32_t v = case_constant(FIRST_CASE_LEVEL);
        expect(')');
        return v;
    }
    }
    syntax_error();
}

// Precedence climbing: operators of at least min_level are taken here and weaker ones are left to
// the caller. For 1 + 2 * 3 the right side of "+" is read as 6 and the result is 7. Passing level
// + 1 leaves an equal operator to this loop, so 10 - 3 - 2 is (10 - 3) - 2 = 5.
int32_t case_constant(int min_level) {
    int32_t l = case_operand();
    for (;;) {
        int op;
        int level = binary_level(peek(), &op);
        if (!level || level < min_level) return l;
        next_token();
        int32_t r = case_constant(level + 1);
        l = case_binary(op, l, r);
    }
}

// string-constant in a case label: STRING+, "(" string ")", s + s.
std::string case_string() {
    depth_guard_t guard;
    std::string text;
    if (accept('(')) {
        text = case_string();
        expect(')');
    } else {
        if (peek().token != L_STRING) syntax_error();
        while (peek().token == L_STRING) {
            token_t t = next_token();
            text += t.string;
            scratch_free(t.string);
        }
    }
    // The "+" is consumed only when a string or a parenthesis follows. The nested call reads the
    // rest of the chain itself; for joined text this grouping makes no difference.
    while (peek().token == '+' && (peek(1).token == L_STRING || peek(1).token == '(')) {
        next_token();
        text += case_string();
    }
    return text;
}

// Decides between a string and a number label without consuming anything. It looks past at most
// two opening parentheses, so no more than three tokens are held ahead.
bool starts_string() {
    int i = 0;
    while (peek(i).token == '(' && i < 2) i++;
    return peek(i).token == L_STRING;
}

}  // namespace

parse_node_t *parse_case_value(bool *is_string) {
    if (starts_string()) {
        *is_string = true;
        return make_string_node(case_string().c_str());
    }
    *is_string = false;
    return make_number(case_constant(FIRST_CASE_LEVEL));
}

// ---- declarations ----

namespace {

// What the head of a function says, gathered before its body is known. num_args counts the
// parameter slots really allotted, and `type` includes the modifiers.
struct function_header_t {
    std::string name;
    int type;
    int num_args;
    bool varargs;
    bool unnamed_param;
};

void parse_parameters(function_header_t &h) {
    h.num_args = 0;
    h.varargs = false;
    h.unnamed_param = false;
    // The closing parenthesis is left for the caller, here and at the other ends of the list.
    if (peek().token == ')') return;
    for (;;) {
        int type;
        std::string name;
        if (at_basic_type()) {
            type = parse_optional_star(parse_basic_type());
            if (is_name(peek().token)) name = take_name();
            else h.unnamed_param = true;
        } else if (is_name(peek().token)) {
            name = take_name();
            type = CT_MIXED;
            if (checking()) yyerror("Missing type for argument");
        } else {
            syntax_error();
        }
        if (type == CT_VOID) yyerror("Illegal to declare argument of type void.");
        int locals_before = current_number_of_locals;
        if (name.empty()) {
            // A parameter without a name still takes a slot, so the ones after it keep their
            // positions. parse_function() complains only if a body follows; in a prototype the
            // name may be missing.
            add_local_name(nullptr, type);
        } else {
            ident_hash_elem_t *ihe = lookup_ident(name.c_str());
            if (ihe && ihe->local_index >= 0) yyerror(("Illegal to redeclare local name '" + name + "'").c_str());
            add_local_name(name.c_str(), type);
        }
        // A parameter refused as one local too many has no slot.
        if (current_number_of_locals > locals_before) h.num_args++;
        if (accept(L_DOT_DOT_DOT)) {
            h.varargs = true;
            if (!(type & CT_ARRAY) && (type & CT_TYPE_MASK) != CT_MIXED)
                yywarn("Variable to hold remainder of arguments should be an array.");
            // Nothing may follow "...": the caller expects the closing parenthesis next.
            return;
        }
        if (!accept(',')) return;
    }
}

// Every function body ends in a return.
parse_node_t *with_final_return(parse_node_t *body) {
    // The last statement is the rightmost leaf of the list. Unless that is a return, one without a
    // value is appended, which the generator writes as F_RETURN_ZERO. An "if" that returns on both
    // sides still gets one, because only the leaf itself is examined.
    parse_node_t *last = body;
    while (last && last->kind == NODE_TWO_VALUES) last = last->r.expr;
    if (last && last->kind == NODE_RETURN) return body;
    parse_node_t *ret = new_node();
    ret->kind = NODE_RETURN;
    return make_two_values(body, ret);
}

void parse_function(function_header_t &h, int modifiers_given, bool has_type) {
    next_token();  // "("
    int type = h.type;
    if (has_type || modifiers_given) {
        // exact_types doubles as the switch for type checks and as the type that returns are
        // compared with. A function given neither a type nor a modifier sets it to 0, and its own
        // type then becomes mixed.
        exact_types = type;
    } else if (pragmas & PRAGMA_STRICT_TYPES) {
        // Under strict types, create() is the one function that may omit its type; it is taken as
        // void and checked as such.
        if (h.name == "create") {
            type = CT_VOID | (type & CT_MODIFIER_MASK);
            exact_types = type;
        } else {
            yyerror("\"#pragma strict_types\" requires type of function");
            exact_types = 0;
        }
    } else {
        exact_types = 0;
    }
    if (exact_types == 0) type = (type & CT_MODIFIER_MASK) | CT_MIXED;
    h.type = type;
    struct locals_guard_t {
        // Runs on each way out, including a thrown syntax error, so that parameters and locals do
        // not reach the next definition.
        ~locals_guard_t() { clean_up_locals(); }
    } locals_guard;
    parse_parameters(h);
    expect(')');
    int vflags = h.varargs ? (FN_TRUE_VARARGS | MOD_VARARGS) : 0;
    if (accept(';')) {
        define_new_function(h.name.c_str(), h.num_args, 0, FN_UNDEFINED | FN_PROTOTYPE | vflags, type);
        return;
    }
    if (peek().token != '{') syntax_error();
    // Entered as a prototype before the body is parsed, so that the body can call the function
    // itself. The final entry has to wait, because the number of locals is known only after the
    // body.
    int record = define_new_function(h.name.c_str(), h.num_args, 0, FN_UNDEFINED | FN_PROTOTYPE | vflags, type);
    if (h.unnamed_param) yyerror("Missing name for function argument");
    ps.context = 0;
    parse_node_t *body = parse_block(true);
    body = with_final_return(body);
    // The highest number of slots in use includes the parameters: a maximum of 5 with 2 parameters
    // leaves 3 locals.
    int num_locals = max_num_locals - h.num_args;
    record = define_new_function(h.name.c_str(), h.num_args, num_locals, vflags, type);
    // A refused definition has no record and gets no code. The tree is freed only after generation
    // has read it.
    if (record >= 0) generate_function(record, body);
    free_tree();
    if (peek().token == ';') {
        next_token();
        yywarn("Extra ';'. Ignored.");
    }
}

void parse_global_names(int type, bool has_type, std::string first_name) {
    if (!has_type && (pragmas & PRAGMA_STRICT_TYPES)) yyerror("Missing type for global variable declaration");
    if (!has_type) type = (type & CT_MODIFIER_MASK) | CT_MIXED;
    // The "*" belongs to one name and not to the whole list: in "int *a, b" a is an array and b a
    // plain int. The star of the first name was already read by parse_definition(), so it is
    // removed here for the names that follow.
    int base = type & ~CT_ARRAY;
    int this_type = type;
    std::string name = first_name;
    for (;;) {
        if ((this_type & CT_TYPE_MASK) == CT_VOID) yyerror("Illegal to declare global variable of type void.");
        int index = define_new_variable(name.c_str(), this_type);
        if (peek().token == L_ASSIGN) {
            int op = next_token().number;
            if (op != F_ASSIGN) yyerror("Only '=' is legal in initializers.");
            int saved_exact = exact_types;
            // While the initialiser is parsed, the variable's type takes the role of a function's
            // type. An untyped variable switches the checks off. The old value returns before the
            // next name.
            exact_types = has_type ? (this_type & CT_TYPE_MASK) : 0;
            parse_node_t *e = parse_expression();
            if (checking() && !compatible_types(e->type, this_type))
                yyerror(("Type mismatch " + type_pair(this_type & CT_TYPE_MASK, e->type) + " when initializing " + name)
                            .c_str());
            exact_types = saved_exact;
            parse_node_t *target = make_opcode_1(F_GLOBAL_LVALUE, index, this_type & CT_TYPE_MASK);
            parse_node_t *assign = make_binary(F_VOID_ASSIGN, e, target, CT_VOID);
            // Generated at once, so initialisers run in source order, and the tree can be freed
            // before the next name. The value is the left operand and the variable the right, so
            // the value is computed first.
            generate_initializer(assign);
            free_tree();
        }
        if (!accept(',')) break;
        this_type = parse_optional_star(base);
        name = take_name();
    }
    expect(';');
}

void parse_class_declaration() {
    next_token();  // class
    std::string name = take_name();
    expect('{');
    int ci = define_class(name.c_str());
    while (!accept('}')) {
        int base = parse_basic_type();
        do {
            int type = parse_optional_star(base);
            std::string member = take_name();
            if (type == CT_VOID) yyerror("Illegal to declare class member of type void.");
            // If the class could not be defined, its members are still read, so the parse goes on
            // behind the closing brace, but nothing is stored.
            if (ci >= 0) add_class_member(ci, member.c_str(), type);
        } while (accept(','));
        expect(';');
    }
}

void parse_inherit(int modifiers) {
    next_token();
    if (peek().token != L_STRING) syntax_error();
    std::string file;
    while (peek().token == L_STRING) {
        token_t t = next_token();
        file += t.string;
        scratch_free(t.string);
    }
    expect(';');
    if (var_defined) yyerror("Illegal to inherit after defining global variables.");
    // A failed inherit ends the whole parse and not just this definition. The modifiers in front
    // of the statement are joined with the default ones in force.
    if (!copy_inherited(file.c_str(), modifiers | global_modifiers)) throw parse_abandoned_t{};
}

void parse_definition() {
    int mods = parse_modifiers();
    token_t t = peek();
    if (t.token == L_INHERIT) return parse_inherit(mods);
    if (t.token == ':' ) {
        next_token();
        // Modifiers followed by a colon become the default for later definitions. They replace the
        // previous default and are not added to it.
        global_modifiers = mods;
        return;
    }
    // Three tokens of lookahead separate the definition of a class from a function or variable
    // whose type is that class.
    if (t.token == L_CLASS && is_name(peek(1).token) && peek(2).token == '{') return parse_class_declaration();
    bool has_type = false;
    int type = 0;
    if (at_basic_type()) {
        type = parse_basic_type();
        has_type = true;
    }
    type = parse_optional_star(type);
    type |= mods | global_modifiers;
    if (!is_name(peek().token)) syntax_error();
    std::string name = take_name();
    if (peek().token == '(') {
        function_header_t h{name, type, 0, false, false};
        parse_function(h, mods, has_type);
        return;
    }
    parse_global_names(type, has_type, name);
}

// Skips the rest of a failed definition.
void skip_definition() {
    // Stops behind a ";" outside braces or behind the "}" that closes the first block. Unlike
    // skip_statement(), it also consumes a "}" with no matching "{", since at this level there is
    // no enclosing block to leave it for.
    int depth = 0;
    for (;;) {
        int t = peek().token;
        if (t == LEX_EOF) return;
        next_token();
        if (t == '{') depth++;
        if (t == '}' && depth > 0 && --depth == 0) return;
        if (t == ';' && depth == 0) return;
    }
}

}  // namespace

parse_node_t *parse_anonymous_function() {
    next_token();  // function
    expect('(');
    // Checked before a new entry of ps.fpc is taken, so the depth does not pass the limit.
    if (ps.fpc_depth >= MAX_FP_NESTING) {
        yyerror("parser stack overflow");
        throw parse_abandoned_t{};
    }
    int saved_exact = exact_types;
    int saved_context = ps.context;
    int saved_max = max_num_locals;
    int saved_current = current_number_of_locals;
    // The enclosing function's locals are hidden while this body is parsed, and its own slots are
    // numbered from 0. The body cannot name an outer local.
    deactivate_current_locals();
    push_function_context(FUNCTION_CONTEXT_ANONYMOUS);
    fp_context_t &ctx = ps.fpc[ps.fpc_depth++];
    ctx = fp_context_t{FPC_ANONYMOUS, 0, false, false, {}, nullptr};
    function_header_t h{"", CT_MIXED, 0, false, false};
    parse_node_t *body = nullptr;
    bool ok = false;
    // Puts the outer function's state back on each way out. After an error it must also drop the
    // function context; on success that has already been done below, and `ok` keeps it from
    // happening twice.
    struct restore_t {
        int saved_exact, saved_context, saved_max, saved_current;
        bool *ok;
        ~restore_t() {
            if (!*ok) {
                pop_function_context();
                ps.fpc_depth--;
            }
            pop_n_locals(current_number_of_locals);
            current_number_of_locals = 0;
            max_num_locals = saved_max;
            reactivate_current_locals();
            exact_types = saved_exact;
            ps.context = saved_context;
        }
    } restore{saved_exact, saved_context, saved_max, saved_current, &ok};
    max_num_locals = 0;
    current_number_of_locals = 0;
    parse_parameters(h);
    expect(')');
    if (h.varargs) yyerror("Anonymous varargs functions aren't implemented");
    exact_types = 0;
    ps.context = 0;
    body = with_final_return(parse_block(true));
    bool uses = ctx.uses_program;
    ok = true;
    pop_function_context();
    ps.fpc_depth--;
    // Called after this context has been left, so that the mark goes to the enclosing one: a
    // function that contains a user of the program is a user too.
    if (uses) mark_uses_program();
    int num_locals = max_num_locals - h.num_args;
    parse_node_t *n = new_node();
    n->kind = NODE_ANON_FUNC;
    // One byte each from the bottom: kind, parameters, locals. Two parameters and one local add
    // 0x010200 to the kind. gen_anonymous() takes the number apart in the same order.
    n->v.number = (uses ? (FP_ANONYMOUS | FP_NOT_BINDABLE) : FP_ANONYMOUS) | (h.num_args << 8) | (num_locals << 16);
    n->r.expr = body;
    n->type = CT_FUNCTION;
    return n;
}

// Two levels of recovery: a syntax error costs one definition and the loop goes on with the next,
// while parse_abandoned_t ends the parse. In both cases the lexer's function-pointer contexts are
// closed again.
void yyparse() {
    ps = parser_state_t{};
    tokens_since_error = 3;
    open_lex_contexts = 0;
    try {
        while (peek().token != LEX_EOF) {
            int saved_lex = open_lex_contexts;
            try {
                parse_definition();
            } catch (syntax_error_t &) {
                // The definition was left midway, so the parser state returns to that of the top
                // level before the skip. Locals and tree nodes of the failed definition are
                // dropped after it.
                ps.depth = 0;
                ps.fpc_depth = 0;
                ps.context = 0;
                skip_definition();
                while (open_lex_contexts > saved_lex) close_lex_context();
                clean_up_locals();
                free_tree();
            }
            while (peek().token == ';') {
                next_token();
                yywarn("Extra ';'. Ignored.");
            }
            if (program_limit_passed()) break;
        }
    } catch (parse_abandoned_t &) {
    }
    while (open_lex_contexts > 0) close_lex_context();
    // Forgets tokens read ahead, so that peek_is_eof() no longer answers from this parse.
    ps.num_look = 0;
}
