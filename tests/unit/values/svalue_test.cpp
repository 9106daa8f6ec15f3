// Values: type names, the shared constants, the release rules (permanent
// strings and records, error handlers, element order) and the stack pushes.
#include <vector>

#include "core/error.h"
#include "interpreter/error_context.h"
#include "interpreter/push.h"
#include "values_fixture.h"

namespace {

using SvalueTest = ValuesTest;

// A mask is named after its lowest set bit: T_MAPPING | T_ARRAY gives "array" because the array
// bit lies below the mapping bit, and T_ANY gives "int". A code outside the table, such as 0x2000,
// gives "*unknown*".
TEST(TypeName, NamesEachCodeAndTheLowestBitOfAMask) {
    struct {
        int code;
        const char *name;
    } cases[] = {
        {T_INVALID, "*invalid*"},   {T_LVALUE, "*lvalue*"},   {T_INT, "int"},
        {T_STRING, "string"},       {T_ARRAY, "array"},       {T_OBJECT, "object"},
        {T_MAPPING, "mapping"},     {T_FUNCTION, "function"}, {T_FLOAT, "float"},
        {T_BUFFER, "buffer"},       {T_CLASS, "class"},       {T_LVALUE_BYTE, "*lvalue_byte*"},
        {T_LVALUE_RANGE, "*lvalue_range*"}, {T_ERROR_HANDLER, "*error_handler*"},
        {0x2000, "*unknown*"},      {T_INT | T_STRING, "int"}, {T_MAPPING | T_ARRAY, "array"},
        {T_ANY, "int"},             {T_CLASS | T_LVALUE, "class"},
    };
    for (const auto &c : cases) EXPECT_STREQ(type_name(c.code), c.name) << "code " << c.code;
}

TEST(Constants, ZeroOneAndTheUndefinedZero) {
    EXPECT_EQ(const0.type, T_INT);
    EXPECT_EQ(const0.subtype, 0);
    EXPECT_EQ(const0.u.number, 0);
    EXPECT_EQ(const1.type, T_INT);
    EXPECT_EQ(const1.u.number, 1);
    EXPECT_EQ(const0u.type, T_INT);
    EXPECT_EQ(const0u.subtype, T_UNDEFINED);
    EXPECT_EQ(const0u.u.raw, 0);
}

// Shared by the handler tests, so each clears it first; the order of the entries is the order in
// which the handlers ran.
std::vector<int> handler_calls;
void handler_one() { handler_calls.push_back(1); }
void handler_two() { handler_calls.push_back(2); }

svalue_t handler_value(error_handler_fn fn) {
    svalue_t v{T_ERROR_HANDLER, 0, {0}};
    v.u.error_handler = fn;
    return v;
}

TEST_F(SvalueTest, ReleasingAnErrorHandlerCallsItOnce) {
    handler_calls.clear();
    svalue_t v = handler_value(handler_one);
    free_svalue(&v, "test");
    EXPECT_EQ(handler_calls, std::vector<int>{1});
}

// Each handler logs its own number, so {2, 1} shows that item[1] is released before item[0].
TEST_F(SvalueTest, ArrayElementsAreReleasedLastToFirst) {
    handler_calls.clear();
    array_t *a = allocate_array(2);
    a->item[0] = handler_value(handler_one);
    a->item[1] = handler_value(handler_two);
    svalue_t v = array_value(a);
    free_svalue(&v, "test");
    EXPECT_EQ(handler_calls, (std::vector<int>{2, 1}));
}

TEST_F(SvalueTest, UncountedValuesOwnNothing) {
    array_t *a = integer_array({7});
    svalue_t lv{T_LVALUE, 0, {0}};
    // Points into the array without taking a reference, so releasing the lvalue must leave both
    // the count and the element alone.
    lv.u.lvalue = &a->item[0];
    svalue_t values[] = {integer_value(5), float_value(1.5f), lv, const0u};
    for (svalue_t &v : values) free_svalue(&v, "test");
    EXPECT_EQ(a->ref, 1u);
    EXPECT_EQ(a->item[0].u.number, 7);
    free_array(a);
}

TEST_F(SvalueTest, PermanentStringsStayPermanent) {
    svalue_t s = malloced_value("forever");
    // A count of 0 marks the string as permanent: assigning must not raise it and releasing must
    // not lower it.
    counted_ref(s.u.string) = 0;
    svalue_t copy;
    for (int i = 0; i < 5; i++) {
        assign_svalue_no_free(&copy, &s);
        free_svalue(&copy, "test");
    }
    EXPECT_EQ(counted_ref(s.u.string), 0);
    EXPECT_STREQ(s.u.string, "forever");
    // free_svalue never gives back a permanent string, so the test frees the block itself, from
    // its header rather than from the text.
    free(string_header(s.u.string));
}

TEST_F(SvalueTest, ACountWrapsToPermanentAfter65535References) {
    svalue_t s = shared_value("wrapping text");
    svalue_t copy;
    // The string starts with count 1, so 65535 more references make 65536, which wraps to 0 in the
    // 16-bit count. Overwriting copy without a release is intended, as each pass must leave its
    // reference behind.
    for (int i = 0; i < 65535; i++) assign_svalue_no_free(&copy, &s);
    EXPECT_EQ(counted_ref(s.u.string), 0);
    // More releases than references were ever taken; a count of 0 must stop them from removing the
    // string.
    for (int i = 0; i < 70000; i++) free_svalue(&copy, "test");
    EXPECT_EQ(findstring("wrapping text"), s.u.string);
}

TEST_F(SvalueTest, PermanentEmptyRecordsSurviveAnyRelease) {
    for (int i = 0; i < 3; i++) {
        free_array(&the_null_array);
        free_buffer(&null_buf);
    }
    EXPECT_EQ(allocate_array(0), &the_null_array);
    EXPECT_EQ(the_null_array.size, 0);
    buffer_t *b = allocate_buffer(0);
    EXPECT_EQ(b, &null_buf);
    EXPECT_EQ(b->size, 0u);
    free_buffer(b);
}

TEST_F(SvalueTest, AssignReleasesTheOldContentAndCountsTheNew) {
    array_t *a = integer_array({1});
    array_t *b = integer_array({2});
    svalue_t slot = array_value(a);
    // Keeps the array alive through the assignment: its count goes from 1 to 2, and releasing the
    // slot's old content brings it back to 1.
    a->ref++;
    svalue_t src = array_value(b);
    assign_svalue(&slot, &src);
    EXPECT_EQ(a->ref, 1u);
    EXPECT_EQ(b->ref, 2u);
    free_svalue(&slot, "test");
    free_array(a);
    free_array(b);
}

TEST_F(SvalueTest, CopySomeAndFreeSome) {
    svalue_t src[3] = {shared_value("x"), integer_value(3), shared_value("y")};
    // Raw memory, so the copy must write the slots without releasing what they held before.
    svalue_t *block = static_cast<svalue_t *>(malloc(sizeof src));
    copy_some_svalues(block, src, 3);
    EXPECT_EQ(counted_ref(src[0].u.string), 2);
    free_some_svalues(block, 3);
    EXPECT_EQ(counted_ref(src[0].u.string), 1);
    for (svalue_t &v : src) free_svalue(&v, "test");
    EXPECT_EQ(findstring("x"), nullptr);
}

TEST_F(SvalueTest, PushesAndPops) {
    array_t *a = integer_array({1, 2});
    push_number(-4);
    push_real(0.1);
    push_undefined();
    push_constant_string("const");
    copy_and_push_string("copy");
    share_and_push_string("shared");
    push_array(a);
    // Hands over the reference the test already held, while push_array added its own; the count is
    // therefore 2, not 3.
    push_refed_array(a);
    // sp points at the top value, not past it, so eight pushes leave it at index 7.
    ASSERT_EQ(sp - start_of_stack, 7);
    EXPECT_EQ(start_of_stack[0].u.number, -4);
    EXPECT_EQ(start_of_stack[1].u.real, 0.1f);
    EXPECT_EQ(start_of_stack[2].subtype, T_UNDEFINED);
    EXPECT_EQ(start_of_stack[3].subtype, STRING_CONSTANT);
    EXPECT_EQ(start_of_stack[4].subtype, STRING_MALLOCED);
    EXPECT_EQ(start_of_stack[5].u.string, findstring("shared"));
    EXPECT_EQ(a->ref, 2u);
    // Gives the test a reference of its own again. The count is 3 until the next pop removes both
    // arrays and the shared string, leaving 1.
    a->ref++;
    pop_3_elems();
    EXPECT_EQ(a->ref, 1u);
    pop_n_elems(0);
    pop_2_elems();
    pop_n_elems(3);
    EXPECT_EQ(findstring("shared"), nullptr);
    free_array(a);
}

TEST_F(SvalueTest, PushSomeCopiesAndTransferMoves) {
    svalue_t src[2] = {shared_value("p"), integer_value(9)};
    push_some_svalues(src, 2);
    EXPECT_EQ(counted_ref(src[0].u.string), 2);
    // Moves the references instead of adding any, so the count stays at 2 and src must not be
    // released afterwards.
    transfer_push_some_svalues(src, 2);
    EXPECT_EQ(counted_ref(src[0].u.string), 2);
    EXPECT_EQ(sp - start_of_stack, 3);
    pop_n_elems(4);
    EXPECT_EQ(findstring("p"), nullptr);
}

TEST_F(SvalueTest, APushAtTheLastFreeSlotOverflows) {
    // Only the pointer moves; the slots below are never filled.
    sp = end_of_stack - 1;
    too_deep_error = 0;
    try {
        push_number(1);
        FAIL() << "no overflow";
    } catch (const error_exception_t &e) {
        EXPECT_EQ(e.text, "*stack overflow\n");
    }
    EXPECT_EQ(too_deep_error, 1);
    EXPECT_EQ(sp, end_of_stack - 1);
    EXPECT_EQ(end_of_stack - start_of_stack, CFG_EVALUATOR_STACK_SIZE - STACK_RESERVE);

    const svalue_t two[2] = {const0, const1};
    // Two values would end on end_of_stack itself, so the whole push is refused and sp stays put,
    // while a single value still fits.
    sp = end_of_stack - 2;
    EXPECT_THROW(push_some_svalues(two, 2), error_exception_t);
    EXPECT_EQ(sp, end_of_stack - 2);
    push_number(1);
    EXPECT_EQ(sp, end_of_stack - 1);
    // Resets the pointer directly, since popping would release slots that were never written;
    // TearDown expects an empty stack.
    sp = start_of_stack - 1;
}

}  // namespace
