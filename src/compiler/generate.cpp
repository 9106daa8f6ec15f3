// Code generation: walks the parse tree of a function body (or of a
// variable initialiser) and emits its byte code: calls, branches with fused
// compare-and-branch forms, loops with their special tests, switch tables,
// function-pointer constructors, catch and foreach.
#include "compiler/generate.h"

#include <algorithm>
#include <cstring>

#include "bytecode/bytecode.h"
#include "bytecode/instrs.h"
#include "bytecode/opcodes.h"
#include "compiler/grammar.h"
#include "compiler/icode.h"

namespace {

// Pending forward branches of the innermost loop and switch.
std::vector<size_t> break_list;
std::vector<size_t> continue_list;
std::vector<size_t> switch_break_list;
// Number of foreach loops whose body is being generated. A return emits one F_EXIT_FOREACH for
// each of them, so the count has to rise and fall exactly around the body.
int foreach_depth = 0;

// Indexed by the number add_switch_table() returned, which the switch node carries in v.number.
std::vector<std::vector<case_label_t>> switch_tables;
// Indexed by label id. An entry is -1 until the label's node has been generated, so it may be read
// only after the switch body is out.
std::vector<long> label_addresses;
// Where the initialiser area holds code addresses (switch tables of
// anonymous functions in initialisers); they move with that code.
std::vector<size_t> initializer_addresses;

void gen(parse_node_t *node);

// Resolves the recorded forward branches at the current position. The list is emptied so that the
// next loop or switch to use it does not patch the same operands again.
void patch_all(std::vector<size_t> &list) {
    for (size_t pos : list) patch_branch(pos);
    list.clear();
}

// Generates an argument list (cells) and the expand_varargs of "..." ones.
int gen_args(parse_node_t *cells) {
    int count = 0;
    for (parse_node_t *c = cells; c; c = c->r.expr) {
        gen(c->l.expr);
        count++;
    }
    // The expansions come in a second pass, once all arguments are pushed. The operand is the
    // number of arguments that follow the "..." one: with three arguments and the first marked, 3
    // - 1 - 0 = 2.
    int i = 0;
    for (parse_node_t *c = cells; c; c = c->r.expr, i++) {
        if (c->v.number) {
            end_push_group();
            ins_byte(F_EXPAND_VARARGS);
            ins_byte_operand(count - 1 - i, "arguments");
        }
    }
    return count;
}

bool is_const(const parse_node_t *n) { return n && n->kind == NODE_NUMBER; }

// Emits the conditional branch taken when `cond` is false (or true with
// `when_true`); returns the operand position.
size_t gen_condition_branch(parse_node_t *cond, bool when_true) {
    // Leading "!" operators produce no code; each one flips the sense of the branch. For !(a == b)
    // with when_true false, invert ends up true and F_BRANCH_EQ is chosen: the branch is taken
    // when a equals b, which is when the whole condition is false.
    bool invert = when_true;
    while (cond->kind == NODE_UNARY_OP && cond->v.number == F_NOT) {
        invert = !invert;
        cond = cond->r.expr;
    }
    if (cond->kind == NODE_BINARY_OP) {
        int fused = 0;
        switch (cond->v.number) {
        case F_EQ: fused = invert ? F_BRANCH_EQ : F_BRANCH_NE; break;
        case F_NE: fused = invert ? F_BRANCH_NE : F_BRANCH_EQ; break;
        // Zero means that no fused form is used for this sense of the comparison. The code then
        // falls through to the general path, which computes the comparison as a value and branches
        // on zero or non-zero.
        case F_LT: fused = invert ? 0 : F_BRANCH_GE; break;
        case F_GT: fused = invert ? 0 : F_BRANCH_LE; break;
        case F_LE: fused = invert ? F_BRANCH_LE : 0; break;
        case F_GE: fused = invert ? F_BRANCH_GE : 0; break;
        }
        if (fused) {
            gen(cond->l.expr);
            gen(cond->r.expr);
            end_push_group();
            return ins_forward_branch(fused);
        }
    }
    gen(cond);
    end_push_group();
    return ins_forward_branch(invert ? F_BRANCH_WHEN_NON_ZERO : F_BRANCH_WHEN_ZERO);
}

// The condition is in v, the "then" part in l and the optional "else" part in r. With an "else",
// the unconditional branch must be written before to_else is patched, so that a false condition
// lands behind that branch and not on it.
void gen_if(parse_node_t *node) {
    size_t to_else = gen_condition_branch(node->v.expr, false);
    gen(node->l.expr);
    if (node->r.expr) {
        end_push_group();
        size_t to_end = ins_forward_branch(F_BRANCH);
        patch_branch(to_else);
        gen(node->r.expr);
        patch_branch(to_end);
    } else {
        patch_branch(to_else);
    }
}

// Flattens a left-nested chain of one operator, so a long chain does not recurse once per operand.
// For a && b && c the walk collects c, b, a and reverses them; a and b are each followed by the
// short-circuit opcode, and both branches land behind c. An operand with the other operator ends
// the walk and is generated as a unit.
void gen_land_lor(parse_node_t *node) {
    int op = node->v.number;
    std::vector<parse_node_t *> operands;
    parse_node_t *n = node;
    while (n->kind == NODE_LAND_LOR && n->v.number == op) {
        operands.push_back(n->r.expr);
        n = n->l.expr;
    }
    operands.push_back(n);
    std::reverse(operands.begin(), operands.end());
    std::vector<size_t> branches;
    for (size_t i = 0; i + 1 < operands.size(); i++) {
        gen(operands[i]);
        end_push_group();
        branches.push_back(ins_forward_branch(op));
    }
    gen(operands.back());
    patch_all(branches);
}

// Emits the test at the bottom of a loop with its branch back to `start`. A null test loops
// without condition. Shapes with a special opcode return from inside the switch; the others break
// out to the general form, which computes the value and branches back when it is non-zero.
void gen_loop_test(parse_node_t *test, size_t start) {
    end_push_group();
    if (!test) {
        ins_backward_branch(F_BBRANCH, start);
        return;
    }
    switch (test->kind) {
    case NODE_OPCODE_2:
        ins_byte(test->v.number);
        ins_byte(test->l.number);
        if (test->v.number == F_LOOP_COND_NUMBER) ins_int(test->r.number);
        else ins_byte(test->r.number);
        {
            // The distance is counted from the position of the offset operand itself, not from the
            // end of the instruction. With the loop start at 100 and the operand at 120, the value
            // written is 20.
            size_t pos = code_here();
            ins_short(static_cast<int>(pos - start));
        }
        return;
    case NODE_OPCODE_1:
        if (test->v.number == F_WHILE_DEC) {
            ins_byte(F_WHILE_DEC);
            ins_byte(test->l.number);
            size_t pos = code_here();
            ins_short(static_cast<int>(pos - start));
            return;
        }
        break;
    case NODE_NUMBER:
        // A constant zero emits nothing at all, so control simply falls out of the loop; a
        // do-while with such a test runs its body once.
        if (test->v.number) ins_backward_branch(F_BBRANCH, start);
        return;
    case NODE_UNARY_OP:
        if (test->v.number == F_NOT) {
            gen(test->r.expr);
            end_push_group();
            ins_backward_branch(F_BBRANCH_WHEN_ZERO, start);
            return;
        }
        break;
    case NODE_BINARY_OP:
        if (test->v.number == F_LT) {
            gen(test->l.expr);
            gen(test->r.expr);
            end_push_group();
            ins_backward_branch(F_BBRANCH_LT, start);
            return;
        }
        // Comparing with a constant 0 needs no comparison opcode: the left value alone is
        // generated and decides the branch.
        if (test->v.number == F_NE && is_const(test->r.expr) && test->r.expr->v.number == 0) {
            gen(test->l.expr);
            end_push_group();
            ins_backward_branch(F_BBRANCH_WHEN_NON_ZERO, start);
            return;
        }
        break;
    }
    gen(test);
    end_push_group();
    ins_backward_branch(F_BBRANCH_WHEN_NON_ZERO, start);
}

void gen_loop(parse_node_t *node) {
    // Pending jumps of the enclosing loop are set aside, since patch_all() would otherwise resolve
    // them at the end of this loop. They are swapped back at the end.
    std::vector<size_t> saved_break, saved_continue;
    saved_break.swap(break_list);
    saved_continue.swap(continue_list);
    int subkind = node->type;
    parse_node_t *test = node->r.expr;
    bool initial_branch = false;
    if (subkind == LOOP_FOREACH) initial_branch = true;
    else if (subkind == LOOP_WHILE) initial_branch = !(is_const(test) && test->v.number != 0);
    end_push_group();
    size_t to_test = initial_branch ? ins_forward_branch(F_BRANCH) : 0;
    size_t start = jump_target();
    if (subkind == LOOP_FOREACH) foreach_depth++;
    gen(node->v.expr);
    if (subkind == LOOP_FOREACH) foreach_depth--;
    // A continue lands ahead of the increment, so the third part of a "for" still runs before the
    // test is made again.
    patch_all(continue_list);
    gen(node->l.expr);
    if (initial_branch) patch_branch(to_test);
    if (subkind == LOOP_FOREACH) {
        end_push_group();
        ins_backward_branch(F_NEXT_FOREACH, start);
    } else {
        gen_loop_test(test, start);
    }
    // A break lands behind the test. In a foreach it therefore bypasses F_NEXT_FOREACH, which is
    // why the jump node has already emitted F_EXIT_FOREACH.
    patch_all(break_list);
    break_list.swap(saved_break);
    continue_list.swap(saved_continue);
}

// A code address operand: written like a short, and remembered when it
// lies in the initialiser area.
void ins_address(long address) {
    // The position is noted before the write, because it must be that of the operand itself.
    // append_initializer_code() later adds the new base to the address stored there.
    if (current_block == A_INITIALIZER) initializer_addresses.push_back(code_here());
    ins_short(static_cast<int>(address));
}

// Fills in an address whose place was reserved earlier. The place is recorded here and not when it
// was reserved, so each address is relocated once.
void upd_address(size_t pos, long address) {
    if (current_block == A_INITIALIZER) initializer_addresses.push_back(pos);
    upd_short(pos, static_cast<int>(address));
}

// Rounds down: 1 gives 0, 7 gives 2 and 8 gives 3. The loop does not run for 0, which also gives
// 0.
int floor_log2(size_t n) {
    int d = 0;
    while (n > 1) {
        n >>= 1;
        d++;
    }
    return d;
}

// Writes the switch value, the F_SWITCH header, the body, a branch over the table, and then the
// table. The table follows the body because label addresses become known only while the body is
// generated. The header is completed last, when the positions of the table, its end and the
// default are known.
void gen_switch(parse_node_t *node) {
    gen(node->l.expr);
    end_push_group();
    size_t op_pos = code_here();
    ins_byte(F_SWITCH);
    // Placeholders for the type byte and the three addresses. Plain ins_short() is used so that
    // the zeros are not noted for relocation; upd_address() does that when the real values arrive.
    ins_byte(0);
    ins_short(0);
    ins_short(0);
    ins_short(0);
    std::vector<size_t> saved;
    saved.swap(switch_break_list);
    gen(node->r.expr);
    end_push_group();
    size_t final_branch_pos = code_here();
    size_t to_end = ins_forward_branch(F_BRANCH);
    std::vector<case_label_t> &labels = switch_tables[node->v.number];
    // Without a default label, an unmatched value goes to the branch behind the body, which leads
    // over the table to the end.
    long default_address = static_cast<long>(final_branch_pos);
    std::vector<const case_label_t *> cases;
    for (const case_label_t &l : labels) {
        if (l.kind == CASE_DEFAULT) default_address = label_addresses[l.id];
        else cases.push_back(&l);
    }
    size_t table_start = code_here();
    int type;
    if (node->kind == NODE_SWITCH_DIRECT) {
        type = SWITCH_DIRECT;
        // A direct table stores no key beside each address. The first key follows the addresses,
        // and the order of the entries stands for the rest, so the cases must already be in key
        // order without gaps.
        for (const case_label_t *l : cases) ins_address(label_addresses[l->id]);
        ins_int(cases.empty() ? 0 : cases.front()->key);
    } else if (node->kind == NODE_SWITCH_STRINGS) {
        size_t entries = cases.size();
        int d = floor_log2(entries ? entries : 1);
        // The type byte carries the logarithm of the table size; five entries give 2. After the
        // error the value is capped so that the type is still built from a permitted one.
        if (d > SWITCH_MAX_LOG) yyerror("Too many case labels for the program format");
        type = switch_type_string(d > SWITCH_MAX_LOG ? SWITCH_MAX_LOG : d);
        for (const case_label_t *l : cases) {
            unsigned char key[SWITCH_STRING_KEY_SIZE];
            // The key is the string's pointer value, not its text. The number label that may stand
            // among strings, case 0, gets a null key.
            store_pointer_key(key, l->kind == CASE_STRING ? reinterpret_cast<uintptr_t>(l->str) : 0);
            for (unsigned char b : key) ins_byte(b);
            ins_address(label_addresses[l->id]);
        }
    } else {
        size_t entries = 0;
        // A range fills two entries, the low key with SWITCH_RANGE_LOW in place of an address,
        // then the high key with the real address. The labels 1 and 5..9 make three entries, so d
        // is 1.
        for (const case_label_t *l : cases) entries += l->is_range ? 2 : 1;
        int d = floor_log2(entries ? entries : 1);
        if (d > SWITCH_MAX_LOG) yyerror("Too many case labels for the program format");
        type = switch_type_int(d > SWITCH_MAX_LOG ? SWITCH_MAX_LOG : d);
        for (const case_label_t *l : cases) {
            if (l->is_range) {
                ins_int(l->key);
                ins_short(SWITCH_RANGE_LOW);
                ins_int(l->high);
            } else {
                ins_int(l->key);
            }
            ins_address(label_addresses[l->id]);
        }
    }
    size_t table_end = code_here();
    patch_branch(to_end);
    patch_all(switch_break_list);
    switch_break_list.swap(saved);
    upd_byte(op_pos + SWITCH_TYPE_OFFSET, type);
    upd_address(op_pos + SWITCH_TABLE_OFFSET, static_cast<long>(table_start));
    upd_address(op_pos + SWITCH_END_OFFSET, static_cast<long>(table_end));
    upd_address(op_pos + SWITCH_DEFAULT_OFFSET, default_address);
}

// A body generated apart from the enclosing function's loops (anonymous
// functions and functionals).
void gen_embedded_body(parse_node_t *body) {
    // The embedded body starts with empty jump lists and a foreach depth of zero. A return inside
    // it must not emit exits for the foreach loops around the constructor, and its jumps must not
    // mix with theirs. The outer state is put back afterwards.
    std::vector<size_t> b, c, s;
    b.swap(break_list);
    c.swap(continue_list);
    s.swap(switch_break_list);
    int saved_depth = foreach_depth;
    foreach_depth = 0;
    gen(body);
    end_push_group();
    foreach_depth = saved_depth;
    b.swap(break_list);
    c.swap(continue_list);
    s.swap(switch_break_list);
}

void gen_function_constructor(parse_node_t *node) {
    // v.number packs the kind in its low byte and, above it, an index or, for a functional with a
    // body, the parameter count. The argument expression is pushed first, or 0 in its absence.
    int kind = node->v.number & 0xFF;
    int index = node->v.number >> 8;
    if (node->l.expr) gen(node->l.expr);
    else ins_push_number(0);
    end_push_group();
    ins_byte(F_FUNCTION_CONSTRUCTOR);
    ins_byte(kind);
    switch (kind & FP_KIND_MASK) {
    case FP_LOCAL:
    case FP_SIMUL:
    case FP_EFUN: ins_short(index); return;
    default: {
        ins_byte_operand(index, "functional parameters");
        size_t len_pos = code_here();
        ins_short(0);
        gen_embedded_body(node->r.expr);
        ins_byte(F_RETURN);
        // The length covers the body and its F_RETURN but not the two bytes of the length field.
        // With the field at 40 and the code ending at 60, it is 60 - 40 - 2 = 18.
        upd_short(len_pos, static_cast<int>(code_here() - len_pos - 2));
        jump_target();
    }
    }
}

void gen_anonymous(parse_node_t *node) {
    end_push_group();
    ins_byte(F_FUNCTION_CONSTRUCTOR);
    // The three bytes are the kind, the number of parameters and the number of locals, as
    // parse_anonymous_function() packs them. No F_RETURN is added behind the body, because
    // with_final_return() has already ended it with one.
    ins_byte(node->v.number & 0xFF);
    ins_byte((node->v.number >> 8) & 0xFF);
    ins_byte((node->v.number >> 16) & 0xFF);
    size_t len_pos = code_here();
    ins_short(0);
    gen_embedded_body(node->r.expr);
    upd_short(len_pos, static_cast<int>(code_here() - len_pos - 2));
    jump_target();
}

// Statement lists, case bodies and comma expressions are NODE_TWO_VALUES
// chains as long as the source makes them, nested to the left or to the
// right; they are walked with an explicit stack of the right halves.
void gen_list(parse_node_t *node) {
    // For ((a, b), c) the inner loop stacks c and then b, and a is generated first; b and c are
    // then popped in source order. A right half that is itself a chain is unrolled by the same
    // loop, so neither form of nesting deepens the recursion.
    std::vector<parse_node_t *> rights;
    for (;;) {
        while (node && node->kind == NODE_TWO_VALUES) {
            if (node->line) switch_to_line(node->line);
            rights.push_back(node->r.expr);
            node = node->l.expr;
        }
        gen(node);
        if (rights.empty()) return;
        node = rights.back();
        rights.pop_back();
    }
}

bool is_operator_node(const parse_node_t *node) {
    return node && (node->kind == NODE_BINARY_OP || node->kind == NODE_TERNARY_OP);
}

// A chain of left-associative operators (a + b + c ...) nests to the left
// once per operator; its left spine is walked in a loop. The node itself has
// had its line switched to by gen().
void gen_operator_chain(parse_node_t *node) {
    // For a + b + c the spine holds the outer node and then the inner one. The code is a, b, +, c,
    // +, which is what plain recursion would give. Right operands still go through gen()
    // recursively.
    std::vector<parse_node_t *> spine{node};
    while (is_operator_node(spine.back()->l.expr)) {
        parse_node_t *left = spine.back()->l.expr;
        if (left->line) switch_to_line(left->line);
        spine.push_back(left);
    }
    gen(spine.back()->l.expr);
    for (size_t i = spine.size(); i-- > 0;) {
        gen(spine[i]->r.expr);
        end_push_group();
        ins_byte(spine[i]->v.number);
    }
}

void gen_efun(parse_node_t *node) {
    // The flag is removed to get the efun's number. It marks a call whose missing result is used
    // as a value, and a 0 is pushed after such a call so that the surrounding expression finds
    // one.
    int token = node->v.number & ~EFUN_VOID_USED;
    int count = gen_args(node->r.expr);
    end_push_group();
    efun_call_code_t code = encode_efun_call(token, count, instrs[token].max_args);
    if (code.bytes[0] == F_EFUNV) {
        // The argument count of a varargs call is a byte operand.
        ins_byte(F_EFUNV);
        ins_byte_operand(count, "arguments");
        ins_byte(code.bytes[2]);
    } else {
        for (int i = 0; i < code.length; i++) ins_byte(code.bytes[i]);
    }
    if (node->v.number & EFUN_VOID_USED) ins_push_number(0);
}

void gen(parse_node_t *node) {
    if (!node) return;
    if (node->line) switch_to_line(node->line);
    switch (node->kind) {
    case NODE_RETURN:
        end_push_group();
        // The foreach loops are left before the return value is computed. Inside two nested loops,
        // two F_EXIT_FOREACH bytes come first.
        for (int i = 0; i < foreach_depth; i++) ins_byte(F_EXIT_FOREACH);
        if (node->r.expr) {
            gen(node->r.expr);
            end_push_group();
            ins_byte(F_RETURN);
        } else {
            ins_byte(F_RETURN_ZERO);
        }
        return;
    case NODE_TWO_VALUES: gen_list(node); return;
    case NODE_OPCODE:
        end_push_group();
        ins_byte(node->v.number);
        return;
    case NODE_OPCODE_1:
        // Reads of locals and globals use the push helpers, which can join the current push group.
        // Other opcodes have to end the group before they are written.
        if (node->v.number == F_LOCAL) return ins_push_local(node->l.number);
        if (node->v.number == F_GLOBAL) return ins_push_global(node->l.number);
        end_push_group();
        ins_byte(node->v.number);
        ins_byte_operand(node->l.number, node->v.number == F_GLOBAL_LVALUE ? "global variables" : "operands");
        return;
    case NODE_OPCODE_2:
        end_push_group();
        ins_byte(node->v.number);
        ins_byte(node->l.number);
        ins_byte(node->r.number);
        return;
    case NODE_UNARY_OP:
        gen(node->r.expr);
        end_push_group();
        ins_byte(node->v.number);
        return;
    case NODE_UNARY_OP_1:
        gen(node->r.expr);
        end_push_group();
        ins_byte(node->v.number);
        ins_byte_operand(node->l.number, "operands");
        return;
    case NODE_BINARY_OP:
    case NODE_TERNARY_OP: gen_operator_chain(node); return;
    case NODE_CONTROL_JUMP: {
        end_push_group();
        // l.number is set for a break that leaves a foreach. The target is not known yet, so the
        // branch waits in the list for its kind until the loop or switch is complete.
        if (node->l.number) ins_byte(F_EXIT_FOREACH);
        size_t pos = ins_forward_branch(F_BRANCH);
        if (node->v.number == CJ_BREAK) break_list.push_back(pos);
        else if (node->v.number == CJ_CONTINUE) continue_list.push_back(pos);
        else switch_break_list.push_back(pos);
        return;
    }
    case NODE_LOOP: gen_loop(node); return;
    case NODE_CALL_1: {
        int count = gen_args(node->r.expr);
        end_push_group();
        ins_byte(node->v.number);
        ins_short(count);
        return;
    }
    case NODE_CALL_2: {
        int count = gen_args(node->r.expr);
        end_push_group();
        ins_byte(node->v.number);
        ins_short(node->l.number);
        ins_byte_operand(count, "arguments");
        return;
    }
    case NODE_CALL_INHERITED: {
        int count = gen_args(node->r.expr);
        end_push_group();
        ins_byte(F_CALL_INHERITED);
        ins_byte_operand(node->v.number, "inherits");
        ins_short(node->l.number);
        ins_byte_operand(count, "arguments");
        return;
    }
    case NODE_LAND_LOR: gen_land_lor(node); return;
    case NODE_FOREACH: {
        gen(node->l.expr);
        end_push_group();
        // The fields were packed by parse_foreach(): the first variable in the low byte, the
        // second in the next and the flags in the third. The second index is written only for the
        // two-variable form.
        int flags = (node->v.number >> 16) & 0xFF;
        ins_byte(F_FOREACH);
        ins_byte(flags);
        ins_byte_operand(node->v.number & 0xFF, "variables");
        if (flags & FOREACH_MAPPING) ins_byte_operand((node->v.number >> 8) & 0xFF, "variables");
        return;
    }
    case NODE_LVALUE_EFUN: {
        // Ordinary arguments are pushed before the call. The opcode gets the number of lvalues,
        // and the code that follows generates each lvalue in turn with an F_VOID_ASSIGN to store
        // into it.
        gen_args(node->l.expr);
        int count = 0;
        for (parse_node_t *c = node->r.expr; c; c = c->r.expr) count++;
        end_push_group();
        ins_byte(node->v.number);
        ins_byte_operand(count, "arguments");
        for (parse_node_t *c = node->r.expr; c; c = c->r.expr) {
            gen(c->l.expr);
            end_push_group();
            ins_byte(F_VOID_ASSIGN);
        }
        return;
    }
    case NODE_SWITCH_RANGES:
    case NODE_SWITCH_STRINGS:
    case NODE_SWITCH_DIRECT:
    case NODE_SWITCH_NUMBERS: gen_switch(node); return;
    case NODE_CASE_NUMBER:
    case NODE_CASE_STRING:
    // Emits no code; it only notes where the label stands. The place counts as a jump target
    // because the switch enters the body there.
    case NODE_DEFAULT: label_addresses[node->v.number] = static_cast<long>(jump_target()); return;
    case NODE_IF: gen_if(node); return;
    case NODE_PARAMETER: ins_push_local(node->v.number); return;
    case NODE_PARAMETER_LVALUE:
        end_push_group();
        ins_byte(F_LOCAL_LVALUE);
        ins_byte_operand(node->v.number, "parameters");
        return;
    case NODE_EFUN: gen_efun(node); return;
    case NODE_ANON_FUNC: gen_anonymous(node); return;
    case NODE_REAL:
        end_push_group();
        ins_byte(F_REAL);
        ins_real(node->v.real);
        return;
    case NODE_NUMBER: ins_push_number(node->v.number); return;
    case NODE_STRING: ins_push_string(node->v.number); return;
    case NODE_FUNCTION_CONSTRUCTOR: gen_function_constructor(node); return;
    case NODE_CATCH: {
        end_push_group();
        ins_byte(F_CATCH);
        size_t pos = code_here();
        ins_short(0);
        gen(node->r.expr);
        end_push_group();
        ins_byte(F_END_CATCH);
        // The distance runs from the operand itself to the first instruction behind F_END_CATCH.
        // With the operand at 50 and that instruction at 70, it is 20.
        upd_short(pos, static_cast<int>(jump_target() - pos));
        return;
    }
    case NODE_TIME_EXPRESSION:
        end_push_group();
        ins_byte(F_TIME_EXPRESSION);
        gen(node->r.expr);
        end_push_group();
        ins_byte(F_END_TIME_EXPRESSION);
        return;
    }
}

}  // namespace

// Clears what an earlier compilation left behind. Table and label numbers start at 0 again, so
// trees made before this call must not be generated after it.
void init_generator() {
    break_list.clear();
    continue_list.clear();
    switch_break_list.clear();
    foreach_depth = 0;
    switch_tables.clear();
    label_addresses.clear();
    initializer_addresses.clear();
    reset_line_records();
    end_push_group();
}

void release_generator() {
    init_generator();
    switch_tables.shrink_to_fit();
    label_addresses.shrink_to_fit();
    initializer_addresses.shrink_to_fit();
}

// The labels are copied, so the caller may reuse its vector. The result is the table's index, to
// be stored in the switch node.
int add_switch_table(const std::vector<case_label_t> &labels) {
    switch_tables.push_back(labels);
    return static_cast<int>(switch_tables.size()) - 1;
}

int new_label_id() {
    label_addresses.push_back(-1);
    return static_cast<int>(label_addresses.size()) - 1;
}

void generate_function(int record, parse_node_t *tree) {
    if (num_parse_error) return;
    current_block = A_PROGRAM;
    size_t address = jump_target();
    // The start is compared with the limit before it is narrowed to the 16 bits of the function
    // record. Past the limit the address is left unset and no code is written.
    if (address > MAX_CODE_SIZE) {
        yyerror("Program too large");
        return;
    }
    comp->functions[record].address = static_cast<uint16_t>(address);
    foreach_depth = 0;
    gen(tree);
    end_push_group();
}

void generate_initializer(parse_node_t *tree) {
    if (num_parse_error) return;
    // The push group is ended before each change of area, so that one group does not spread over
    // the program and the initialiser code.
    end_push_group();
    current_block = A_INITIALIZER;
    gen(tree);
    end_push_group();
    current_block = A_PROGRAM;
}

void generate_inherited_init_call(int inherit_index, int slot) {
    end_push_group();
    current_block = A_INITIALIZER;
    ins_byte(F_CALL_INHERITED);
    ins_byte_operand(inherit_index, "inherits");
    ins_short(slot);
    // The call passes no arguments, and the F_POP behind it drops the result so that nothing stays
    // on the stack between initialisers.
    ins_byte(0);
    ins_byte(F_POP);
    current_block = A_PROGRAM;
}

void finish_initializer() {
    end_push_group();
    current_block = A_INITIALIZER;
    ins_byte(F_RETURN_ZERO);
    current_block = A_PROGRAM;
}

void append_initializer_code(int line) {
    end_push_group();
    current_block = A_PROGRAM;
    mem_block_t &init = mem_block[A_INITIALIZER];
    end_line_records_now();
    // Everything copied moves up by `base`. Both the noted positions and the addresses stored
    // there are relative to the initialiser area, so both need it: with a base of 300, an address
    // 12 noted at 5 becomes 312 at 305. The old value is read from the untouched initialiser
    // block.
    size_t base = code_here();
    for (size_t i = 0; i < init.current_size; i++) ins_byte(init.block[i]);
    for (size_t pos : initializer_addresses) upd_short(base + pos, load_short(init.block + pos) + static_cast<int>(base));
    initializer_addresses.clear();
    // The size is still needed for the line record, so the area is emptied only afterwards.
    add_line_piece(static_cast<int>(init.current_size), line);
    init.current_size = 0;
}

void end_line_records() { end_line_records_now(); }

const std::vector<line_piece_t> &line_pieces() { return line_pieces_now(); }
