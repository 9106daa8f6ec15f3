// Operators, indexing, ranges and assignments through lvalues, each run as a
// small hand-assembled function over two global variables holding the
// operands: results and error texts for each pair of operand types.
#include <climits>

#include "eval_fixture.h"
#include "values/class.h"

namespace {

using Operators = EvalTest;

// Chooses the code shape that eval_op assembles. The opcode must fit the form: ASSIGN_OP needs one
// that leaves the assigned value on the stack, while VOID_OP needs the variant that leaves
// nothing, because it pushes g0 again for the return.
enum form_t {
    BINARY,       // g0 <op> g1
    UNARY,        // <op> g0
    ASSIGN_OP,    // g0 <op>= g1, the value of the expression
    VOID_OP,      // g0 <op>= g1 as a statement, then g0
    LVALUE_ONLY,  // <op> on the lvalue of g0 (++x, x--, ...)
};

// Runs one operator over the operands (moved into globals 0 and 1); gives
// the printed result or "error <text>", and g0's printed value afterwards.
std::string eval_op(form_t form, int opcode, svalue_t left, svalue_t right, std::string *after = nullptr) {
    // The operands travel as globals rather than as arguments, so the same slot can be pushed as a
    // value, pushed as an lvalue and still be read from outside once the run has ended.
    lpc_asm_t a;
    int f = a.function("op", 0, 0);
    switch (form) {
    case BINARY:
        // The left operand is pushed first, so the opcode finds the right operand on top of the
        // stack.
        a.op(F_GLOBAL).byte(0).op(F_GLOBAL).byte(1).op(opcode).op(F_RETURN);
        break;
    case UNARY:
        a.op(F_GLOBAL).byte(0).op(opcode).op(F_RETURN);
        break;
    case ASSIGN_OP:
        // Assignments use the opposite order to BINARY: the right side goes in first and the
        // lvalue of g0 ends up on top, where the opcode takes its target.
        a.op(F_GLOBAL).byte(1).op(F_GLOBAL_LVALUE).byte(0).op(opcode).op(F_RETURN);
        break;
    case VOID_OP:
        // The returned text is g0 read back after the statement. A row of this form therefore
        // checks what was stored, not the value of an expression.
        a.op(F_GLOBAL).byte(1).op(F_GLOBAL_LVALUE).byte(0).op(opcode).op(F_GLOBAL).byte(0).op(F_RETURN);
        break;
    case LVALUE_ONLY:
        // g1 takes no part in this form. Callers pass const0 to fill the parameter.
        a.op(F_GLOBAL_LVALUE).byte(0).op(opcode).op(F_RETURN);
        break;
    }
    // The 2 reserves both global slots. The operands are then stored by plain struct assignment,
    // which adds no reference, so one call uses up the values it is given.
    test_object_t ob(a.build("op.c", 2), "op");
    *ob.var(0) = left;
    *ob.var(1) = right;
    // Failing rows write to stderr, and capturing keeps the expected errors out of the test log.
    // GoogleTest allows one stderr capture at a time, so a caller must not have its own capture
    // open around this function.
    testing::internal::CaptureStderr();
    std::string r = run_text(ob.ob, f);
    testing::internal::GetCapturedStderr();
    // This has to happen while ob still exists. It also works after a failed run, since run_text
    // turns the error into a text, and that lets a row check that a refused operation left its
    // target alone.
    if (after) *after = show(ob.var(0));
    return r;
}

// Builds a mapping value from text keys and integer values. The caller receives the one reference
// and passes it on, usually into a global slot. An empty list gives an empty mapping.
svalue_t map_sv(std::initializer_list<std::pair<const char *, int>> items) {
    mapping_t *m = allocate_mapping(int(items.size()));
    for (auto [k, v] : items) add_mapping_pair(m, k, v);
    svalue_t r{T_MAPPING, 0, {0}};
    r.u.map = m;
    return r;
}

// Builds a buffer value from a C string. The length comes from strlen, so the content cannot
// include a 0 byte.
svalue_t buf_sv(const char *bytes) {
    // The terminator is not counted: "AB" gives a buffer of exactly two bytes, which is why index
    // 2 is out of bounds in the indexing test.
    buffer_t *b = allocate_buffer(int(strlen(bytes)));
    memcpy(b->item, bytes, strlen(bytes));
    svalue_t r{T_BUFFER, 0, {0}};
    r.u.buf = b;
    return r;
}

// Builds a class value with the given number of members. The class is stored in the array member
// of the union, so T_CLASS is what sets it apart from an array.
svalue_t class_sv(int members) {
    svalue_t r{T_CLASS, 0, {0}};
    r.u.arr = allocate_class_by_size(members);
    return r;
}

// One table row. The two values are built once with the table and given away when the row runs, so
// a row holding a string, array or mapping can be run a single time.
struct op_case_t {
    int opcode;
    svalue_t left, right;
    const char *result;
};

// Runs each row in BINARY form. Every row fails on the same source line, so the opcode name and
// the expected text are added to the message to tell which row it was.
void run_binary_table(std::initializer_list<op_case_t> cases) {
    // The rows are const, but the call copies the svalues bit by bit, so the reference inside a
    // row passes to the object made by eval_op.
    for (const op_case_t &c : cases)
        EXPECT_EQ(eval_op(BINARY, c.opcode, c.left, c.right), c.result) << get_f_name(c.opcode) << " -> " << c.result;
}

// The left and right types together choose the kind of addition. Numbers mix with strings by being
// turned into text, arrays are joined, and for a key in both mappings the right side wins. Error
// texts are compared whole, including the differing spaces and full stops after "+.".
TEST_F(Operators, Addition) {
    // Two rows show formats that are easy to confuse. A float joined to a string gets six
    // decimals, so 1.5 becomes 1.500000, while a float result prints in short form as 7.5. INT_MAX
    // + 1 wraps round to -2147483648.
    run_binary_table({
        {F_ADD, integer_sv(5), real_sv(2.5f), "7.5"},
        {F_ADD, real_sv(2.5f), integer_sv(5), "7.5"},
        {F_ADD, integer_sv(INT_MAX), integer_sv(1), "-2147483648"},
        {F_ADD, str_sv("a"), real_sv(1.5f), "\"a1.500000\""},
        {F_ADD, real_sv(1.5f), str_sv("a"), "\"1.500000a\""},
        {F_ADD, integer_sv(1), str_sv("a"), "\"1a\""},
        {F_ADD, str_sv("a"), integer_sv(-3), "\"a-3\""},
        {F_ADD, str_sv("ab"), str_sv("cd"), "\"abcd\""},
        {F_ADD, integer_array_sv({1}), integer_array_sv({2, 3}), "({ /* sizeof() == 3 */\n  1,\n  2,\n  3\n})"},
        {F_ADD, map_sv({{"a", 1}}), map_sv({{"a", 2}}), "([ /* sizeof() == 1 */\n  \"a\" : 2,\n])"},
        {F_ADD, buf_sv("ab"), buf_sv("c"), "<buffer>"},
        {F_ADD, integer_array_sv({}), integer_sv(1), "error *Bad type argument to +.  Had array and int.\n"},
        {F_ADD, integer_sv(1), integer_array_sv({}), "error *Bad type argument to +. Had int and array\n"},
        {F_ADD, map_sv({}), str_sv("x"), "error *Bad type argument to +. Had mapping and string\n"},
        {F_ADD, integer_sv(1), buf_sv("x"), "error *Bad type argument to +. Had int and buffer.\n"},
        {F_ADD, integer_sv(1), class_sv(1), "error *Bad type argument to +.  Had int and class.\n"},
    });
}

// Integer results keep their low 32 bits: 65536 * 65536 is 2 to the power 32, which leaves 0, and
// INT_MIN - 1 becomes 2147483647. INT_MIN / -1 has no 32-bit result and would be undefined in
// plain C++, so the expected values are INT_MIN for the quotient and 0 for the remainder.
TEST_F(Operators, ArithmeticWrapsAndRefusesZeroDivisors) {
    // Division rounds towards zero, so -7 / 2 is -3. Subtracting arrays drops each element equal
    // to one on the right: both 2s leave {1, 2, 3, 2}. A zero divisor is refused for floats too,
    // and the text depends on the types: int by float says "0.0", the other pairs say "zero".
    run_binary_table({
        {F_SUBTRACT, integer_sv(INT_MIN), integer_sv(1), "2147483647"},
        {F_SUBTRACT, real_sv(1.5f), integer_sv(1), "0.5"},
        {F_SUBTRACT, integer_array_sv({1, 2, 3, 2}), integer_array_sv({2}), "({ /* sizeof() == 2 */\n  1,\n  3\n})"},
        {F_SUBTRACT, str_sv("a"), integer_sv(1), "error *Bad left type to -.\n"},
        {F_SUBTRACT, integer_sv(1), str_sv("a"), "error *Bad right type to -.\n"},
        {F_SUBTRACT, integer_array_sv({}), integer_sv(1), "error *Arguments to - do not have compatible types.\n"},
        {F_MULTIPLY, integer_sv(65536), integer_sv(65536), "0"},
        {F_MULTIPLY, integer_sv(3), real_sv(0.5f), "1.5"},
        {F_MULTIPLY, str_sv("a"), integer_sv(1), "error *Bad argument 1 to *\nExpected: int or mapping or float Got: \"a\".\n"},
        {F_MULTIPLY, integer_sv(1), map_sv({}), "error *Args to * are not compatible.\n"},
        {F_DIVIDE, integer_sv(7), integer_sv(2), "3"},
        {F_DIVIDE, integer_sv(-7), integer_sv(2), "-3"},
        {F_DIVIDE, integer_sv(INT_MIN), integer_sv(-1), "-2147483648"},
        {F_DIVIDE, integer_sv(7), integer_sv(0), "error *Division by zero\n"},
        {F_DIVIDE, integer_sv(7), real_sv(0.0f), "error *Division by 0.0\n"},
        {F_DIVIDE, real_sv(7.0f), integer_sv(0), "error *Division by zero\n"},
        {F_DIVIDE, real_sv(7.0f), real_sv(0.0f), "error *Division by zero\n"},
        {F_DIVIDE, real_sv(1.0f), integer_sv(4), "0.25"},
        {F_DIVIDE, str_sv("a"), integer_sv(4), "error *Bad argument 1 to /\nExpected: int or float Got: \"a\".\n"},
        {F_MOD, integer_sv(7), integer_sv(3), "1"},
        {F_MOD, integer_sv(INT_MIN), integer_sv(-1), "0"},
        {F_MOD, integer_sv(7), integer_sv(0), "error *Modulus by zero.\n"},
        {F_MOD, integer_sv(7), real_sv(1.0f), "error *Bad argument 2 to %\nExpected: int Got: 1.\n"},
    });
}

// The shift rows expect the count to be reduced to its low five bits: 33 acts as 1, and so does
// -31. Shifting right keeps the sign, so -8 becomes -4.
TEST_F(Operators, BitOperations) {
    // In binary 12 is 1100 and 10 is 1010, which gives 1000, 1110 and 0110 for the three bit
    // operators. On two arrays & gives the common elements, and the expected order here is 1, 3
    // although the left side holds 3, 1.
    run_binary_table({
        {F_LSH, integer_sv(1), integer_sv(33), "2"},
        {F_LSH, integer_sv(1), integer_sv(31), "-2147483648"},
        {F_RSH, integer_sv(-8), integer_sv(1), "-4"},
        {F_RSH, integer_sv(-8), integer_sv(-31), "-4"},
        {F_AND, integer_sv(12), integer_sv(10), "8"},
        {F_OR, integer_sv(12), integer_sv(10), "14"},
        {F_XOR, integer_sv(12), integer_sv(10), "6"},
        {F_AND, integer_array_sv({3, 1}), integer_array_sv({1, 3}), "({ /* sizeof() == 2 */\n  1,\n  3\n})"},
        {F_AND, integer_sv(1), str_sv("a"), "error *Bad argument 2 to &\nExpected: int Got: \"a\".\n"},
        {F_OR, real_sv(1.0f), integer_sv(1), "error *Bad argument 1 to |\nExpected: int Got: 1.\n"},
    });
    // Inverting 0 sets every bit, which is -1 as a signed number. The const0 at the end fills g1,
    // which a unary form does not push.
    EXPECT_EQ(eval_op(UNARY, F_COMPL, integer_sv(0), const0), "-1");
    EXPECT_EQ(eval_op(UNARY, F_COMPL, real_sv(1.0f), const0), "error *Bad argument to ~\n");
    // INT_MIN has no positive counterpart in 32 bits, so its negation is expected to wrap back to
    // itself.
    EXPECT_EQ(eval_op(UNARY, F_NEGATE, integer_sv(INT_MIN), const0), "-2147483648");
    EXPECT_EQ(eval_op(UNARY, F_NEGATE, real_sv(1.5f), const0), "-1.5");
    EXPECT_EQ(eval_op(UNARY, F_NEGATE, str_sv("a"), const0), "error *Bad argument to unary minus\n");
    EXPECT_EQ(eval_op(UNARY, F_NOT, integer_sv(0), const0), "1");
    // A string operand is accepted and counts as true, so its logical negation is 0 and no error
    // is raised, unlike unary minus on a string.
    EXPECT_EQ(eval_op(UNARY, F_NOT, str_sv(""), const0), "0");
}

// Numbers compare by value across int and float, and strings by their text even when held in
// separate allocations. Arrays compare by identity: two arrays that both hold a single 1 are
// unequal. An int and a string are simply unequal under ==, but ordering them is an error.
TEST_F(Operators, Comparisons) {
    // For < and > the left type decides what the right one must be, so a mismatch blames argument
    // 2. When the left type cannot be ordered at all, as with an array, the error names argument
    // 1.
    run_binary_table({
        {F_EQ, integer_sv(1), real_sv(1.0f), "1"},
        {F_EQ, str_sv("ab"), str_sv("ab"), "1"},
        {F_EQ, str_sv("ab"), str_sv("abc"), "0"},
        {F_EQ, integer_array_sv({1}), integer_array_sv({1}), "0"},
        {F_NE, integer_array_sv({1}), integer_array_sv({1}), "1"},
        {F_EQ, integer_sv(0), str_sv(""), "0"},
        {F_LT, str_sv("abc"), str_sv("abd"), "1"},
        {F_GT, real_sv(1.5f), integer_sv(1), "1"},
        {F_LE, integer_sv(2), integer_sv(2), "1"},
        {F_GE, integer_sv(1), real_sv(1.5f), "0"},
        {F_LT, str_sv("a"), integer_sv(1), "error *Bad argument 2 to <\nExpected: string Got: 1.\n"},
        {F_GT, integer_sv(1), str_sv("a"), "error *Bad argument 2 to >\nExpected: int or float Got: \"a\".\n"},
        {F_LE, integer_array_sv({}), integer_sv(1), "error *Bad argument 1 to <=\nExpected: int or string or float Got: ({ }).\n"},
    });
    // The same array, and the same class value, compared with themselves.
    lpc_asm_t a;
    // One function serves both runs. It pushes global 0 twice, so both operands come from the same
    // variable, which the two-operand table cannot arrange.
    int f = a.function("same", 0, 0);
    a.op(F_GLOBAL).byte(0).op(F_GLOBAL).byte(0).op(F_EQ).op(F_RETURN);
    test_object_t ob(a.build("same.c", 1), "same");
    *ob.var(0) = integer_array_sv({1});
    // Both operands point to one array here, so the answer is 1, whereas the table above gets 0
    // for two arrays with equal contents.
    EXPECT_EQ(run_text(ob.ob, f), "1");
    // Storing into the slot is a plain overwrite that releases nothing, so the array has to be
    // freed first or it would leak.
    free_svalue(ob.var(0), "test");
    *ob.var(0) = class_sv(1);
    // A class value is not equal even to itself under F_EQ. Comparing classes by pointer, as is
    // done for arrays, would break this expectation.
    EXPECT_EQ(run_text(ob.ob, f), "0");
}

// container[index] and container[<index].
std::string index_op(int opcode, svalue_t container, svalue_t index) {
    // The index opcodes expect the container on top with the index beneath it. BINARY pushes g0
    // first, so the index is passed as the left operand and the container as the right one.
    return eval_op(BINARY, opcode, index, container);
}

// Strings allow a read one position past the last character: "abc"[3] gives 0 and [4] fails.
// Arrays and buffers have no such extra position. A missing mapping key reads as 0 without an
// error.
TEST_F(Operators, Indexing) {
    // Lists the container before the index, as in source code. index_op swaps them for the stack.
    struct case_t {
        int opcode;
        svalue_t container, index;
        const char *result;
    } cases[] = {
        {F_INDEX, str_sv("abc"), integer_sv(0), "97"},
        {F_INDEX, str_sv("abc"), integer_sv(3), "0"},
        {F_INDEX, str_sv("abc"), integer_sv(4), "error *String index out of bounds.\n"},
        {F_INDEX, str_sv("abc"), integer_sv(-1), "error *String index out of bounds.\n"},
        {F_INDEX, str_sv("abc"), str_sv("x"), "error *String indexes must be integers.\n"},
        {F_RINDEX, str_sv("abc"), integer_sv(0), "0"},
        {F_RINDEX, str_sv("abc"), integer_sv(1), "99"},
        {F_INDEX, integer_array_sv({5, 6}), integer_sv(1), "6"},
        {F_INDEX, integer_array_sv({5, 6}), integer_sv(2), "error *Array index out of bounds.\n"},
        {F_INDEX, integer_array_sv({5, 6}), integer_sv(-1), "error *Array index must be positive or zero.\n"},
        {F_INDEX, integer_array_sv({5, 6}), real_sv(1.0f), "error *Array indexes must be integers.\n"},
        {F_RINDEX, integer_array_sv({5, 6}), integer_sv(1), "6"},
        {F_RINDEX, integer_array_sv({5, 6}), integer_sv(0), "error *Array index out of bounds.\n"},
        {F_RINDEX, integer_array_sv({5, 6}), str_sv("x"), "error *Indexing an array with an illegal type\n"},
        {F_INDEX, map_sv({{"k", 4}}), str_sv("k"), "4"},
        {F_INDEX, map_sv({{"k", 4}}), str_sv("q"), "0"},
        {F_INDEX, buf_sv("AB"), integer_sv(1), "66"},
        {F_INDEX, buf_sv("AB"), integer_sv(2), "error *Buffer index out of bounds.\n"},
        {F_RINDEX, buf_sv("AB"), integer_sv(2), "65"},
        {F_INDEX, integer_sv(0), integer_sv(1), "error *Value being indexed is zero.\n"},
        {F_INDEX, real_sv(1.0f), integer_sv(1), "error *Cannot index value of type 'float'.\n"},
        {F_RINDEX, map_sv({}), integer_sv(1), "error *Cannot index value of type 'mapping'.\n"},
    };
    // The expected text alone labels a failure. It is passed by value with the operands, so each
    // container is consumed by its own row.
    for (case_t &c : cases) EXPECT_EQ(index_op(c.opcode, c.container, c.index), c.result) << c.result;
}

// value[from..to] for the range opcodes, or value[from..] for the open ones.
std::string range_op(int opcode, svalue_t v, int from, int to = 0) {
    // The open opcodes take a single bound. For them the to parameter is ignored and must not be
    // pushed, or the opcode would meet a number that does not belong to it.
    bool open = opcode == F_NE_RANGE || opcode == F_RE_RANGE;
    lpc_asm_t a;
    int f = a.function("range", 0, 0);
    // The bounds go in before the value, which leaves the value on top of the stack for the range
    // opcode.
    a.number(from);
    if (!open) a.number(to);
    a.op(F_GLOBAL).byte(0).op(opcode).op(F_RETURN);
    test_object_t ob(a.build("range.c", 1), "range");
    *ob.var(0) = v;
    // As in eval_op, the capture hides expected errors and must not be nested inside another one.
    testing::internal::CaptureStderr();
    std::string r = run_text(ob.ob, f);
    testing::internal::GetCapturedStderr();
    return r;
}

// Reading a range is forgiving: bounds outside the value are cut to it, and a range that covers
// nothing gives an empty value instead of an error. The first row asks for 1..5 of three elements
// and gets the last two.
TEST_F(Operators, RangeReads) {
    EXPECT_EQ(range_op(F_NN_RANGE, integer_array_sv({1, 2, 3}), 1, 5), "({ /* sizeof() == 2 */\n  2,\n  3\n})");
    EXPECT_EQ(range_op(F_NN_RANGE, str_sv("hello"), 1, 1), "\"e\"");
    // A start behind the end is an empty range, not a reversed one.
    EXPECT_EQ(range_op(F_NN_RANGE, str_sv("hello"), 3, 1), "\"\"");
    // A negative start counts as 0, so -4..1 reads the first two characters.
    EXPECT_EQ(range_op(F_NN_RANGE, str_sv("hello"), -4, 1), "\"he\"");
    EXPECT_EQ(range_op(F_NN_RANGE, str_sv("hello"), 9, 12), "\"\"");
    // The first bound counts from the end: 5 - 2 is 3, so characters 3 and 4 are read.
    EXPECT_EQ(range_op(F_RN_RANGE, str_sv("hello"), 2, 4), "\"lo\"");
    // Both bounds count from the end, so 4 and 2 become positions 1 and 3.
    EXPECT_EQ(range_op(F_RR_RANGE, str_sv("hello"), 4, 2), "\"ell\"");
    // Here the second bound alone counts from the end. 1 stands for the last character, position
    // 4, so the whole string is returned.
    EXPECT_EQ(range_op(F_NR_RANGE, str_sv("hello"), 0, 1), "\"hello\"");
    EXPECT_EQ(range_op(F_NE_RANGE, str_sv("hello"), 2), "\"llo\"");
    EXPECT_EQ(range_op(F_NE_RANGE, str_sv("hello"), 7), "\"\"");
    EXPECT_EQ(range_op(F_RE_RANGE, str_sv("hello"), 2), "\"lo\"");
    // Counting from the end works on arrays in the same way: 3 - 1 is 2, the last element.
    EXPECT_EQ(range_op(F_RE_RANGE, integer_array_sv({1, 2, 3}), 1), "({ /* sizeof() == 1 */\n  3\n})");
    EXPECT_EQ(range_op(F_NN_RANGE, integer_array_sv({1, 2, 3}), 2, 1), "({ })");
    // A buffer prints as a fixed word, so this row shows that the type is accepted and kept but
    // does not check the bytes.
    EXPECT_EQ(range_op(F_NN_RANGE, buf_sv("abc"), 1, 1), "<buffer>");
    EXPECT_EQ(range_op(F_NN_RANGE, integer_sv(3), 1, 1), "error *Bad argument to [ .. ] range operator.\n");
}

// g0[from..to] = g1 through the range lvalue opcode; returns g0 afterwards
// (or the error text).
std::string range_assign(int opcode, svalue_t target, svalue_t rhs, int from, int to, std::string *result = nullptr) {
    // The right side is pushed first because it has to stay beneath the bounds and the target
    // until the assignment takes it.
    lpc_asm_t a;
    int f = a.function("range_assign", 0, 0);
    // The range opcode uses up both bounds and the lvalue of g0 and leaves a range lvalue for
    // F_ASSIGN to write through.
    a.op(F_GLOBAL).byte(1).number(from).number(to).op(F_GLOBAL_LVALUE).byte(0).op(opcode).op(F_ASSIGN);
    // F_ASSIGN leaves the assigned value behind. It is dropped so that g0, the changed container,
    // is what the function returns.
    a.op(F_POP).op(F_GLOBAL).byte(0).op(F_RETURN);
    test_object_t ob(a.build("range_lvalue.c", 2), "range_lvalue");
    *ob.var(0) = target;
    *ob.var(1) = rhs;
    testing::internal::CaptureStderr();
    std::string r = run_text(ob.ob, f);
    testing::internal::GetCapturedStderr();
    if (result) *result = show(ob.var(0));
    return r;
}

// The new part may be longer or shorter than the range it replaces, and the container changes size
// to fit. Unlike reads, assignments do not cut their bounds to the container but refuse those
// outside it.
TEST_F(Operators, RangeAssignmentGrowsAndShrinks) {
    // Elements 1 and 2 give way to a single 9, so four elements become three.
    EXPECT_EQ(range_assign(F_NN_RANGE_LVALUE, integer_array_sv({1, 2, 3, 4}), integer_array_sv({9}), 1, 2),
              "({ /* sizeof() == 3 */\n  1,\n  9,\n  4\n})");
    // An end one below the start names an empty range. Nothing is removed, and 7 is inserted in
    // front of element 1, which makes five elements.
    EXPECT_EQ(range_assign(F_NN_RANGE_LVALUE, integer_array_sv({1, 2, 3, 4}), integer_array_sv({7}), 1, 0),
              "({ /* sizeof() == 5 */\n  1,\n  7,\n  2,\n  3,\n  4\n})");
    EXPECT_EQ(range_assign(F_NN_RANGE_LVALUE, integer_array_sv({1, 2}), integer_array_sv({5, 6}), 0, 1),
              "({ /* sizeof() == 2 */\n  5,\n  6\n})");
    // Counted from the end of three elements, 2 and 1 are positions 1 and 2. Replacing them with
    // an empty array deletes them.
    EXPECT_EQ(range_assign(F_RR_RANGE_LVALUE, integer_array_sv({1, 2, 3}), integer_array_sv({}), 2, 1),
              "({ /* sizeof() == 1 */\n  1\n})");
    EXPECT_EQ(range_assign(F_NN_RANGE_LVALUE, str_sv("abcd"), str_sv("X"), 1, 2), "\"aXd\"");
    // The replacement is as long as the range here, so the string keeps its length, in contrast to
    // the row before.
    EXPECT_EQ(range_assign(F_NN_RANGE_LVALUE, str_sv("abcd"), str_sv("zz"), 0, 1), "\"zzcd\"");
    // The end counts from the back, 4 - 1 is 3, so the range 0..3 covers the whole string.
    EXPECT_EQ(range_assign(F_NR_RANGE_LVALUE, str_sv("abcd"), str_sv("-"), 0, 1), "\"-\"");
    // A start equal to the length is allowed. With the end at position 3 the range is empty and
    // lies behind the last character, so the text is appended.
    EXPECT_EQ(range_assign(F_NR_RANGE_LVALUE, str_sv("abcd"), str_sv("-"), 4, 1), "\"abcd-\"");
    EXPECT_EQ(range_assign(F_NN_RANGE_LVALUE, buf_sv("abcd"), buf_sv("xyz"), 1, 1), "<buffer>");
    // The right side must have the container's own type. The next check shows the same for a
    // string target.
    EXPECT_EQ(range_assign(F_NN_RANGE_LVALUE, integer_array_sv({1}), str_sv("x"), 0, 0),
              "error *Illegal rhs to array range lvalue\n");
    EXPECT_EQ(range_assign(F_NN_RANGE_LVALUE, str_sv("ab"), integer_sv(1), 0, 0),
              "error *Illegal rhs to string range lvalue.\n");
    // For one element the end may be -1 or 0, so 1 is refused, although a read would have cut it.
    EXPECT_EQ(range_assign(F_NN_RANGE_LVALUE, integer_array_sv({1}), integer_array_sv({}), 0, 1),
              "error *The 2nd index to range lvalue must be >= -1 and < sizeof(indexed value)\n");
    // The end of 0 is valid here, so it is the start of 2, above the size of 1, that causes the
    // error.
    EXPECT_EQ(range_assign(F_NN_RANGE_LVALUE, integer_array_sv({1}), integer_array_sv({}), 2, 0),
              "error *The 1st index to range lvalue must be >= 0 and <= sizeof(indexed value)\n");
    EXPECT_EQ(range_assign(F_NN_RANGE_LVALUE, integer_sv(1), integer_array_sv({}), 0, 0),
              "error *Range lvalue on illegal type\n");
    // The array assigned to a range of itself.
    lpc_asm_t a;
    // Source and target are one array, so the elements must not be released or overwritten before
    // they have been copied.
    int f = a.function("self", 0, 0);
    a.op(F_GLOBAL).byte(0).op(F_CONST0).op(F_CONST1).op(F_GLOBAL_LVALUE).byte(0).op(F_NN_RANGE_LVALUE);
    // F_VOID_ASSIGN leaves nothing on the stack, so no F_POP is needed before g0 is pushed.
    a.op(F_VOID_ASSIGN).op(F_GLOBAL).byte(0).op(F_RETURN);
    test_object_t ob(a.build("self.c", 1), "self");
    *ob.var(0) = integer_array_sv({4, 5});
    // The range 0..1 spans both elements, so a correct copy leaves the array looking as it did at
    // the start.
    EXPECT_EQ(run_text(ob.ob, f), "({ /* sizeof() == 2 */\n  4,\n  5\n})");
}

// g0[i] = g1 through index_lvalue; returns g0 afterwards (or the error).
std::string element_assign(svalue_t target, int index, svalue_t rhs, bool reverse = false) {
    // Follows the pattern of range_assign with one index in place of two bounds, and with the
    // assignment that leaves no value.
    lpc_asm_t a;
    int f = a.function("element", 0, 0);
    // The order is right side, index, container lvalue. The reverse flag changes the opcode and
    // nothing else, so both directions share this layout.
    a.op(F_GLOBAL).byte(1).number(index).op(F_GLOBAL_LVALUE).byte(0).op(reverse ? F_RINDEX_LVALUE : F_INDEX_LVALUE);
    a.op(F_VOID_ASSIGN).op(F_GLOBAL).byte(0).op(F_RETURN);
    test_object_t ob(a.build("element.c", 2), "element");
    *ob.var(0) = target;
    *ob.var(1) = rhs;
    testing::internal::CaptureStderr();
    std::string r = run_text(ob.ob, f);
    testing::internal::GetCapturedStderr();
    return r;
}

// What may be written is narrower than what may be read, and it depends on the container: string
// bytes must be non-zero integers, array indexes must already exist, and a mapping takes new keys.
TEST_F(Operators, ElementAndByteLvalues) {
    EXPECT_EQ(element_assign(str_sv("abc"), 1, integer_sv('X')), "\"aXc\"");
    // A 0 byte would end the C string early, so it is refused. The buffer check further down
    // accepts the same value.
    EXPECT_EQ(element_assign(str_sv("abc"), 1, integer_sv(0)), "error *Strings cannot contain 0 bytes.\n");
    EXPECT_EQ(element_assign(str_sv("abc"), 1, str_sv("x")), "error *Illegal rhs to char lvalue\n");
    // Position 3 can be read as 0 in the indexing test, but it is the terminator and cannot be
    // assigned.
    EXPECT_EQ(element_assign(str_sv("abc"), 3, integer_sv('x')), "error *Index out of bounds in string index lvalue.\n");
    EXPECT_EQ(element_assign(str_sv("abc"), 1, integer_sv('Z'), true), "\"abZ\"");
    EXPECT_EQ(element_assign(integer_array_sv({1, 2}), 1, integer_sv(9)), "({ /* sizeof() == 2 */\n  1,\n  9\n})");
    EXPECT_EQ(element_assign(integer_array_sv({1, 2}), 2, integer_sv(9)), "error *Array index out of bounds\n");
    // Counted from the end, 0 is the position after the last element, so it is out of bounds just
    // like index 2 going forwards.
    EXPECT_EQ(element_assign(integer_array_sv({1, 2}), 0, integer_sv(9), true), "error *Array index out of bounds\n");
    EXPECT_EQ(element_assign(buf_sv("ab"), 0, integer_sv(0)), "<buffer>");
    EXPECT_EQ(element_assign(buf_sv("ab"), 2, integer_sv(0)), "error *Buffer index out of bounds.\n");
    // The key 5 did not exist, and assigning through the lvalue creates it.
    EXPECT_EQ(element_assign(map_sv({}), 5, integer_sv(1)), "([ /* sizeof() == 1 */\n  5 : 1,\n])");
    EXPECT_EQ(element_assign(integer_sv(0), 5, integer_sv(1)), "error *Value being indexed is zero.\n");
    EXPECT_EQ(element_assign(real_sv(1.0f), 5, integer_sv(1)), "error *Cannot index value of type 'float'.\n");
}

TEST_F(Operators, ByteAssignmentLeavesOtherHoldersAlone) {
    // g1 = g0; g0[0] = 'X': the string is made private to g0 first.
    lpc_asm_t a;
    // The whole sequence runs inside one function, so both variables hold the text at the moment
    // the byte is written.
    int f = a.function("private", 0, 0);
    // After this statement both globals hold the same text. If the later write went straight into
    // a shared string, g1 would change as well.
    a.op(F_GLOBAL).byte(0).op(F_GLOBAL_LVALUE).byte(1).op(F_VOID_ASSIGN);
    // The stack receives the new byte, then index 0, then the lvalue of g0.
    a.op(F_BYTE).byte('X').op(F_CONST0).op(F_GLOBAL_LVALUE).byte(0).op(F_INDEX_LVALUE).op(F_VOID_ASSIGN);
    // Returning both variables in one array shows the changed and the unchanged string in a single
    // comparison.
    a.op(F_GLOBAL).byte(0).op(F_GLOBAL).byte(1).op(F_AGGREGATE).shrt(2).op(F_RETURN);
    // s = "abc"; s[1] = 0 fails and leaves s unchanged.
    int g = a.function("refused", 0, 0);
    // The first constant is the 0 to store and the second is the index 1. The final return is not
    // reached, because the assignment fails.
    a.op(F_CONST0).op(F_CONST1).op(F_GLOBAL_LVALUE).byte(0).op(F_INDEX_LVALUE).op(F_VOID_ASSIGN).op(F_RETURN_ZERO);
    test_object_t ob(a.build("private.c", 2), "private");
    *ob.var(0) = str_sv("abc");
    EXPECT_EQ(run_text(ob.ob, f), "({ /* sizeof() == 2 */\n  \"Xbc\",\n  \"abc\"\n})");
    // The first run left "Xbc" in g0. It is released before the slot is filled again by plain
    // assignment.
    free_svalue(ob.var(0), "test");
    *ob.var(0) = str_sv("abc");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_text(ob.ob, g), "error *Strings cannot contain 0 bytes.\n");
    testing::internal::GetCapturedStderr();
    // A failed run has no result to inspect, so the variable is read directly. The 0 has to be
    // rejected before the byte is touched for this to hold.
    EXPECT_EQ(show(ob.var(0)), "\"abc\"");
}

// Here the container is itself a stack value, not the lvalue of a variable, so the lvalue must
// keep it alive until the assignment is done and then let it go. The fixture's TearDown also
// checks that lvalue_hold is back to an integer.
TEST_F(Operators, LvaluesIntoTemporariesAreReleased) {
    // ({ 1, 2 })[0] = 5 and ([ ])["k"] = 5: the container exists only on
    // the stack; a leak here fails the sanitizer build.
    lpc_asm_t a;
    int f = a.function("temporary", 0, 0);
    // Pushes the 5 to store and index 0, then builds the array from the next two numbers, which
    // leaves it on top for the index opcode.
    a.op(F_BYTE).byte(5).op(F_CONST0).op(F_CONST1).op(F_BYTE).byte(2).op(F_AGGREGATE).shrt(2);
    a.op(F_INDEX_LVALUE).op(F_ASSIGN).op(F_POP);
    // The zero count makes an empty mapping, so the assignment adds a key to a container that
    // nothing else refers to.
    a.op(F_BYTE).byte(5).str("k").op(F_AGGREGATE_ASSOC).shrt(0).op(F_INDEX_LVALUE).op(F_VOID_ASSIGN);
    // A string on the stack is refused as a target. This statement must come last because its
    // error ends the function.
    a.op(F_BYTE).byte(5).op(F_CONST0).str("s").op(F_INDEX_LVALUE).op(F_VOID_ASSIGN).op(F_RETURN_ZERO);
    test_object_t ob(a.build("temporary.c"), "temporary");
    testing::internal::CaptureStderr();
    // Getting this particular text also proves that the array and mapping statements before it ran
    // without an error.
    EXPECT_EQ(run_text(ob.ob, f), "error *Illegal to make char lvalue from assigned string\n");
    testing::internal::GetCapturedStderr();
}

TEST_F(Operators, ClassMembers) {
    // c = g0 (a class); c->m1 = 7 through a copy on the stack; then c->m1.
    lpc_asm_t a;
    int f = a.function("member", 0, 0);
    // F_GLOBAL pushes the class as a value, not as an lvalue. The store still shows in g0, because
    // the pushed copy refers to the same members.
    a.op(F_BYTE).byte(7).op(F_GLOBAL).byte(0).op(F_MEMBER_LVALUE).byte(1).op(F_VOID_ASSIGN);
    a.op(F_GLOBAL).byte(0).op(F_MEMBER).byte(1).op(F_RETURN);
    int bad = a.function("bad", 0, 0);
    // The object is given a class with two members, so member number 5 lies beyond its end.
    a.op(F_GLOBAL).byte(0).op(F_MEMBER).byte(5).op(F_RETURN);
    int not_class = a.function("not_class", 0, 0);
    // The operand is the number 1, so the type check has to fail before any member number is
    // looked at.
    a.op(F_CONST1).op(F_MEMBER).byte(0).op(F_RETURN);
    test_object_t ob(a.build("class.c", 1), "class");
    *ob.var(0) = class_sv(2);
    EXPECT_EQ(run_text(ob.ob, f), "7");
    // One capture covers both failing runs. Their texts come from run_text, so the captured output
    // can be thrown away.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_text(ob.ob, bad), "error *Class has no corresponding member.\n");
    EXPECT_EQ(run_text(ob.ob, not_class), "error *Tried to take a member of something that isn't a class.\n");
    testing::internal::GetCapturedStderr();
}

// One row for the assigning forms. The form decides whether result is the value of the expression
// or g0 read back, and a null after means that the final content of g0 is not checked.
struct assign_case_t {
    form_t form;
    int opcode;
    svalue_t target, rhs;
    const char *result;
    const char *after;
};

// Checks two things per row: what the expression gave, and what the target holds afterwards. For
// error rows the second check shows that the target was not changed.
void run_assign_table(std::initializer_list<assign_case_t> cases) {
    for (const assign_case_t &c : cases) {
        // Declared inside the loop so that no row can see the text left by the row before it.
        std::string after;
        EXPECT_EQ(eval_op(c.form, c.opcode, c.target, c.rhs, &after), c.result) << get_f_name(c.opcode);
        if (c.after) {
            EXPECT_EQ(after, c.after) << get_f_name(c.opcode) << " " << c.result;
        }
    }
}

// The type of the target decides the type of the result. An int target drops the fraction: 3 +=
// 1.9 gives 4, 5 -= 1.5 gives 3 and 3 *= 1.5 gives 4. For the same reason 1 += "a" is an error,
// although 1 + "a" gives a string.
TEST_F(Operators, CompoundAssignment) {
    // The last two letters of the division errors differ by operand types, left side first: nn for
    // two ints, rr for two floats, rn for float by int and nr for int by float. After 7 /= 0 the
    // target still holds 7.
    run_assign_table({
        {ASSIGN_OP, F_ADD_EQ, integer_sv(3), real_sv(1.9f), "4", "4"},
        {ASSIGN_OP, F_ADD_EQ, real_sv(1.5f), integer_sv(1), "2.5", "2.5"},
        {ASSIGN_OP, F_ADD_EQ, integer_sv(INT_MAX), integer_sv(1), "-2147483648", nullptr},
        {ASSIGN_OP, F_ADD_EQ, str_sv("a"), integer_sv(2), "\"a2\"", "\"a2\""},
        {ASSIGN_OP, F_ADD_EQ, str_sv("a"), real_sv(0.5f), "\"a0.500000\"", nullptr},
        {VOID_OP, F_VOID_ADD_EQ, integer_array_sv({1}), integer_array_sv({2}), "({ /* sizeof() == 2 */\n  1,\n  2\n})", nullptr},
        {ASSIGN_OP, F_ADD_EQ, integer_sv(1), str_sv("a"),
         "error *Left hand side of += is a number (or zero); right side is not a number.\n", "1"},
        {ASSIGN_OP, F_ADD_EQ, str_sv("a"), integer_array_sv({}),
         "error *Bad argument 2 to +=\nExpected: int or string or float Got: ({ }).\n", "\"a\""},
        {ASSIGN_OP, F_ADD_EQ, integer_array_sv({}), integer_sv(1), "error *Bad argument 2 to +=\nExpected: array Got: 1.\n", nullptr},
        {ASSIGN_OP, F_ADD_EQ, class_sv(1), integer_sv(1), "error *Bad argument 1 to +=()\n", nullptr},
        {ASSIGN_OP, F_SUB_EQ, integer_sv(5), real_sv(1.5f), "3", "3"},
        {ASSIGN_OP, F_SUB_EQ, real_sv(5.0f), integer_sv(2), "3", "3"},
        {ASSIGN_OP, F_SUB_EQ, integer_array_sv({1, 2}), integer_array_sv({1}), "({ /* sizeof() == 1 */\n  2\n})", nullptr},
        {ASSIGN_OP, F_SUB_EQ, str_sv("a"), integer_sv(1), "error *Bad left type to -=\n", nullptr},
        {ASSIGN_OP, F_SUB_EQ, integer_sv(1), integer_array_sv({}), "error *Arguments to -= do not match in type.\n", nullptr},
        {ASSIGN_OP, F_MULT_EQ, integer_sv(3), real_sv(1.5f), "4", "4"},
        {ASSIGN_OP, F_MULT_EQ, str_sv("a"), integer_sv(1), "error *Bad left type to *=\n", nullptr},
        {ASSIGN_OP, F_MULT_EQ, integer_sv(1), str_sv("a"), "error *Bad right type to *=\n", nullptr},
        {ASSIGN_OP, F_DIV_EQ, integer_sv(7), integer_sv(2), "3", "3"},
        {ASSIGN_OP, F_DIV_EQ, integer_sv(7), integer_sv(0), "error *Division by 0nn\n", "7"},
        {ASSIGN_OP, F_DIV_EQ, real_sv(7.0f), real_sv(0.0f), "error *Division by 0rr\n", nullptr},
        {ASSIGN_OP, F_DIV_EQ, real_sv(7.0f), integer_sv(0), "error *Division by 0rn\n", nullptr},
        {ASSIGN_OP, F_DIV_EQ, integer_sv(7), real_sv(0.0f), "error *Division by 0nr\n", nullptr},
        {ASSIGN_OP, F_DIV_EQ, integer_sv(INT_MIN), integer_sv(-1), "-2147483648", nullptr},
        {ASSIGN_OP, F_MOD_EQ, integer_sv(7), integer_sv(4), "3", "3"},
        {ASSIGN_OP, F_MOD_EQ, integer_sv(INT_MIN), integer_sv(-1), "0", nullptr},
        {ASSIGN_OP, F_MOD_EQ, integer_sv(7), integer_sv(0), "error *Modulo by 0\n", nullptr},
        {ASSIGN_OP, F_MOD_EQ, real_sv(7.0f), integer_sv(1), "error *Bad left type to %=\n", nullptr},
        {ASSIGN_OP, F_AND_EQ, integer_sv(6), integer_sv(3), "2", "2"},
        {ASSIGN_OP, F_OR_EQ, integer_sv(6), str_sv("x"), "error *Bad right type to |=\n", nullptr},
        {ASSIGN_OP, F_LSH_EQ, integer_sv(1), integer_sv(33), "2", nullptr},
        {ASSIGN_OP, F_ASSIGN, integer_sv(1), str_sv("v"), "\"v\"", "\"v\""},
        {VOID_OP, F_VOID_ASSIGN, integer_sv(1), integer_array_sv({3}), "({ /* sizeof() == 1 */\n  3\n})", nullptr},
    });
}

TEST_F(Operators, MappingAddAssignIsSeenByEveryHolder) {
    // m2 = m1; m1 += ([ "k": 1 ]) shows "k" through m2; m1 = m1 + ... does not.
    lpc_asm_t a;
    int f = a.function("absorb", 0, 0);
    // Assigning a mapping does not copy its contents, so from here on both globals refer to one
    // mapping.
    a.op(F_GLOBAL).byte(0).op(F_GLOBAL_LVALUE).byte(1).op(F_VOID_ASSIGN);
    // += adds the pair to the existing mapping in place, which is why the other holder sees it
    // too.
    a.str("k").op(F_CONST1).op(F_AGGREGATE_ASSOC).shrt(2).op(F_GLOBAL_LVALUE).byte(0).op(F_VOID_ADD_EQ);
    a.op(F_GLOBAL).byte(1).op(F_RETURN);
    int g = a.function("rebuild", 0, 0);
    a.op(F_GLOBAL).byte(0).op(F_GLOBAL_LVALUE).byte(1).op(F_VOID_ASSIGN);
    // F_ADD puts its result into a new mapping and leaves both operands as they were.
    a.op(F_GLOBAL).byte(0).str("k").op(F_CONST1).op(F_AGGREGATE_ASSOC).shrt(2).op(F_ADD);
    // Only g0 is pointed at the new mapping. The returned g1 still refers to the old, empty one.
    a.op(F_GLOBAL_LVALUE).byte(0).op(F_VOID_ASSIGN).op(F_GLOBAL).byte(1).op(F_RETURN);
    test_object_t ob(a.build("absorb.c", 2), "absorb");
    *ob.var(0) = map_sv({});
    EXPECT_EQ(run_text(ob.ob, f), "([ /* sizeof() == 1 */\n  \"k\" : 1,\n])");
    // Only g0 needs a fresh mapping. g1 still holds the one from the first run, and the first
    // assignment in "rebuild" replaces it.
    free_svalue(ob.var(0), "test");
    *ob.var(0) = map_sv({});
    EXPECT_EQ(run_text(ob.ob, g), "([ ])");
}

// The pre forms return the new value and the post forms the old one, while the variable changes
// either way. Floats step by 1.0, and decrementing INT_MIN wraps to 2147483647.
TEST_F(Operators, IncrementAndDecrement) {
    run_assign_table({
        {LVALUE_ONLY, F_PRE_INC, real_sv(1.5f), const0, "2.5", "2.5"},
        {LVALUE_ONLY, F_POST_INC, real_sv(1.5f), const0, "1.5", "2.5"},
        {LVALUE_ONLY, F_PRE_DEC, integer_sv(INT_MIN), const0, "2147483647", nullptr},
        {LVALUE_ONLY, F_POST_DEC, integer_sv(3), const0, "3", "2"},
        {LVALUE_ONLY, F_PRE_INC, str_sv("a"), const0, "error *++ of non-numeric argument\n", nullptr},
        {LVALUE_ONLY, F_POST_DEC, str_sv("a"), const0, "error *-- of non-numeric argument\n", nullptr},
    });
    // Byte lvalues: s = "ab"; s[0]++ yields 'a'; a 255 byte of a buffer wraps.
    lpc_asm_t a;
    int f = a.function("byte_inc", 0, 0);
    // Index 0 and the lvalue of the string become a byte lvalue, and the increment then works on
    // that single byte.
    a.op(F_CONST0).op(F_GLOBAL_LVALUE).byte(0).op(F_INDEX_LVALUE).op(F_POST_INC);
    // The old byte is still on the stack, so the array pairs the value of the expression with the
    // changed string.
    a.op(F_GLOBAL).byte(0).op(F_AGGREGATE).shrt(2).op(F_RETURN);
    int g = a.function("byte_dec", 0, 0);
    // The same code runs on a string and then on a buffer, where the rule about 0 bytes differs.
    a.op(F_CONST0).op(F_GLOBAL_LVALUE).byte(0).op(F_INDEX_LVALUE).op(F_PRE_DEC).op(F_RETURN);
    test_object_t ob(a.build("byte.c", 1), "byte");
    *ob.var(0) = str_sv("ab");
    // 97 is the old 'a'. The variable itself has moved on to "bb".
    EXPECT_EQ(run_text(ob.ob, f), "({ /* sizeof() == 2 */\n  97,\n  \"bb\"\n})");
    free_svalue(ob.var(0), "test");
    *ob.var(0) = str_sv("\x01");
    testing::internal::CaptureStderr();
    // Lowering the single byte from 1 would store a 0 in a string, so the decrement is refused
    // just as a direct assignment would be.
    EXPECT_EQ(run_text(ob.ob, g), "error *Strings cannot contain 0 bytes.\n");
    testing::internal::GetCapturedStderr();
    free_svalue(ob.var(0), "test");
    *ob.var(0) = buf_sv("\x01");
    // A buffer may hold 0, so the same decrement succeeds and returns the new byte.
    EXPECT_EQ(run_text(ob.ob, g), "0");
}

}  // namespace

namespace {

TEST_F(Operators, DestructedElementsReadAsZeroAndBecomeZero) {
    // The object is marked as destructed by hand while two containers still refer to it. Reading
    // an element must then give 0 and also clean the element itself.
    object_t *gone = get_empty_object(0);
    gone->flags |= O_DESTRUCTED;
    // The count is set by hand because the array element and the mapping value are filled by plain
    // assignment, which counts nothing.
    gone->ref = 2;
    svalue_t arr = integer_array_sv({1});
    arr.u.arr->item[0].type = T_OBJECT;
    arr.u.arr->item[0].u.ob = gone;
    svalue_t map = map_sv({});
    *insert_in_mapping(map.u.map, "k") = arr.u.arr->item[0];
    lpc_asm_t a;
    int f = a.function("f", 0, 0);
    // Reads one element from each container. In both cases the index is pushed before the
    // container.
    a.op(F_CONST0).op(F_GLOBAL).byte(0).op(F_INDEX).str("k").op(F_GLOBAL).byte(1).op(F_INDEX);
    a.op(F_AGGREGATE).shrt(2).op(F_RETURN);
    test_object_t ob(a.build("gone.c", 2), "gone");
    *ob.var(0) = arr;
    *ob.var(1) = map;
    EXPECT_EQ(run_text(ob.ob, f), "({ /* sizeof() == 2 */\n  0,\n  0\n})");
    // arr is a plain copy of the value in g0 and points to the same array, so it shows the change.
    // It may be read here because ob still owns the array.
    EXPECT_EQ(arr.u.arr->item[0].type, T_INT) << "the element itself became 0";
    // Mapping values follow the same rule as array elements: the stored value is replaced, not
    // just the copy that was read.
    EXPECT_EQ(find_string_in_mapping(map.u.map, "k")->type, T_INT);
}

}  // namespace
