// Arrays: allocation limits, ranges, + - & with their block reuse and
// orders, destructed objects, explode, implode, member_array and the
// built-in sort with its fixed order of equal elements.
#include <cstring>

#include "core/error.h"
#include "interpreter/error_context.h"
#include "objects/object.h"
#include "values_fixture.h"

namespace {

using ArrayTest = ValuesTest;

// Checks array operations by their printed result and by the reference counts they leave behind.
// Slicing, adding, subtracting and intersecting use up one reference to an operand, so a test
// raises the count first when it wants to look at the operand afterwards; searching, sorting,
// filtering, grouping and imploding leave the array with the caller. When an operation raises an
// error, the arrays passed in still belong to the test. error_text() returns the message of a
// raised error, or a fixed text if there was none.
std::string error_text(void (*fn)()) {
    try {
        fn();
    } catch (const error_exception_t &e) {
        return e.text;
    }
    return "(no error)";
}

// A destructed object record held by `refs` references.
object_t *destructed_object(uint32_t refs) {
    object_t *ob = get_empty_object(0);
    // Callers ask for one reference more than the array will hold, so the record outlives the
    // clearing of its element and its count can still be read.
    ob->ref = refs;
    ob->flags = O_DESTRUCTED;
    return ob;
}

svalue_t object_value(object_t *ob) {
    svalue_t v{T_OBJECT, 0, {0}};
    // The count is not raised: the value takes over one of the references that destructed_object()
    // was asked for.
    v.u.ob = ob;
    return v;
}

TEST_F(ArrayTest, AllocationAndItsLimits) {
    // Size 0 gives the one shared empty array, not a new block, so the tests can compare results
    // with its address.
    EXPECT_EQ(allocate_array(0), &the_null_array);
    array_t *a = allocate_array(3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(a->item[i].type, T_INT);
        EXPECT_EQ(a->item[i].u.number, 0);
        EXPECT_EQ(a->item[i].subtype, 0) << "elements are plain zeros, not undefined";
    }
    EXPECT_EQ(a->ref, 1u);
    free_array(a);
    EXPECT_EQ(error_text([] { allocate_array(-1); }), "*Illegal array size.\n");
    EXPECT_EQ(error_text([] { allocate_array(1001); }), "*Illegal array size.\n");
    // A setting above ARRAY_SIZE_LIMIT is capped: 65535 elements are still allowed and 65536 are
    // refused, although the setting is 100000.
    max_array_size = 100000;
    EXPECT_EQ(array_size_max(), ARRAY_SIZE_LIMIT);
    EXPECT_EQ(error_text([] { allocate_empty_array(65536); }), "*Illegal array size.\n");
    a = allocate_array(65535);
    EXPECT_EQ(a->size, 65535);
    free_array(a);
}

TEST_F(ArrayTest, SliceCopiesASharedArrayAndReusesAnOwnedOne) {
    array_t *a = string_array({"a", "b", "c", "d", "e"});
    // The second reference makes the array shared, so the slice has to be a copy. The call uses up
    // one reference, which leaves a with 1.
    a->ref++;
    array_t *s = slice_array(a, 1, 3);
    EXPECT_NE(s, a);
    EXPECT_EQ(show(s), "({ \"b\", \"c\", \"d\" })");
    EXPECT_EQ(a->ref, 1u);
    free_array(s);
    // Out-of-range bounds are cut to the array, here to 0 and 4. This call takes the last
    // reference to a, which must not be used or freed afterwards.
    s = slice_array(a, -4, 99);
    EXPECT_EQ(show(s), "({ \"a\", \"b\", \"c\", \"d\", \"e\" })");
    s = slice_array(s, 3, 4);
    EXPECT_EQ(show(s), "({ \"d\", \"e\" })");
    EXPECT_EQ(s->ref, 1u);
    // A range that ends before it starts is empty. The call has used up s, so no free follows.
    EXPECT_EQ(slice_array(s, 1, 0), &the_null_array);
}

TEST_F(ArrayTest, AddWithEmptyOperandsAndCopies) {
    array_t *a = integer_array({1, 2});
    // Adding nothing to an array with a single owner hands back the same block.
    EXPECT_EQ(add_array(a, &the_null_array), a);
    // Now a is shared, so the sum must be a separate block; otherwise a later change to one would
    // show in the other.
    a->ref++;
    array_t *r = add_array(&the_null_array, a);
    EXPECT_NE(r, a);
    EXPECT_EQ(a->ref, 1u);
    EXPECT_EQ(show(r), "({ 1, 2 })");
    array_t *b = integer_array({3});
    b->ref++;
    // r is used up here and is not freed below, while b keeps the reference added for it.
    array_t *sum = add_array(r, b);
    EXPECT_EQ(show(sum), "({ 1, 2, 3 })");
    EXPECT_EQ(b->ref, 1u);
    free_array(sum);
    free_array(a);
    free_array(b);
}

TEST_F(ArrayTest, AddingAnArrayToItselfDoublesIt) {
    array_t *a = string_array({"x", "y"});
    // Both operands are the same block and the call uses up one reference for each, so it needs
    // two.
    a->ref++;
    array_t *r = add_array(a, a);
    EXPECT_EQ(show(r), "({ \"x\", \"y\", \"x\", \"y\" })");
    EXPECT_EQ(r->ref, 1u);
    // The result holds the string in two places, so its count is 2.
    EXPECT_EQ(counted_ref(r->item[0].u.string), 2);
    free_array(r);
}

TEST_F(ArrayTest, AddBeyondTheMaximumRaises) {
    max_array_size = 3;
    array_t *a = integer_array({1, 2});
    array_t *b = integer_array({3, 4});
    try {
        add_array(a, b);
        ADD_FAILURE() << "no error";
    } catch (const error_exception_t &e) {
        EXPECT_EQ(e.text, "*result of array addition is greater than maximum array size.\n");
    }
    // The failed addition, 4 elements with a maximum of 3, has not consumed its operands, so both
    // are freed here.
    free_array(a);
    free_array(b);
}

TEST_F(ArrayTest, SubtractKeepsTheLeftOrder) {
    // All occurrences of a matched value go, as the two 2s in the first row. The difference
    // between 2000000000 and -2000000000 does not fit in 32 bits, so a comparison by subtraction
    // would misplace them.
    struct {
        std::initializer_list<int> a, b;
        const char *result;
    } cases[] = {
        {{1, 2, 3, 2}, {2}, "({ 1, 3 })"},
        {{2000000000, 5, -2000000000}, {-2000000000, 2000000000}, "({ 5 })"},
        {{4, 3}, {}, "({ 4, 3 })"},
        {{}, {1}, "({})"},
        {{7, 7}, {7}, "({})"},
        {{-1, 0, 1}, {1, -1, 9, 0}, "({})"},
    };
    for (const auto &c : cases) {
        array_t *r = subtract_array(integer_array(c.a), integer_array(c.b));
        EXPECT_EQ(show(r), c.result);
        free_array(r);
    }
}

TEST_F(ArrayTest, SubtractMatchesStringsByText) {
    array_t *a = string_array({"keep", "drop", "also"});
    array_t *b = allocate_array(2);
    // One string to remove is shared and the other malloced, so matching has to go by the
    // characters, not by address or kind.
    b->item[0] = shared_value("drop");
    b->item[1] = malloced_value("also");
    array_t *r = subtract_array(a, b);
    EXPECT_EQ(show(r), "({ \"keep\" })");
    free_array(r);
    // Finding no entry in the shared string table shows that the references held by both operands
    // were released.
    EXPECT_EQ(findstring("drop"), nullptr);
    EXPECT_EQ(findstring("also"), nullptr);
}

TEST_F(ArrayTest, SubtractTreatsADestructedObjectAsZero) {
    object_t *ob = destructed_object(2);
    array_t *a = allocate_array(2);
    a->item[0] = object_value(ob);
    a->item[1] = integer_value(5);
    // The extra reference keeps a alive after the call, so that the change made in the operand
    // itself can be seen.
    a->ref++;
    array_t *r = subtract_array(a, integer_array({5}));
    EXPECT_EQ(show(r), "({ 0 })");
    EXPECT_EQ(a->item[0].type, T_INT) << "the destructed object is cleared in the operand";
    // The array element gave up its reference when it was cleared; the one left belongs to the
    // test.
    EXPECT_EQ(ob->ref, 1u);
    free_array(r);
    free_array(a);
    free_object(ob, "test");
}

TEST_F(ArrayTest, IntersectIsAscendingWithTheRightRepetitions) {
    // The right side decides how often a value appears: 5 against 5, 5, 5 gives three. The order
    // is ascending whatever the input, so 3, 1 against 1, 3 gives 1, 3.
    struct {
        std::initializer_list<int> a, b;
        const char *result;
    } cases[] = {
        {{1, 2, 2, 3}, {3, 2, 2}, "({ 2, 2, 3 })"},
        {{3, 1}, {1, 3}, "({ 1, 3 })"},
        {{5}, {5, 5, 5}, "({ 5, 5, 5 })"},
        {{1, 2}, {3}, "({})"},
        {{}, {3}, "({})"},
        {{-2000000000, 2000000000}, {2000000000, -2000000000, 0}, "({ -2000000000, 2000000000 })"},
    };
    for (const auto &c : cases) {
        array_t *r = intersect_array(integer_array(c.a), integer_array(c.b));
        EXPECT_EQ(show(r), c.result);
        free_array(r);
    }
}

TEST_F(ArrayTest, IntersectOfSharedOperandsCopies) {
    array_t *a = string_array({"p", "q"});
    array_t *b = string_array({"q", "r"});
    a->ref++;
    b->ref++;
    array_t *r = intersect_array(a, b);
    EXPECT_EQ(show(r), "({ \"q\" })");
    EXPECT_EQ(show(a), "({ \"p\", \"q\" })");
    EXPECT_EQ(a->ref, 1u);
    EXPECT_EQ(b->ref, 1u);
    for (array_t *x : {r, a, b}) free_array(x);
    // If any of the three arrays had leaked a reference to "q", it would still be in the string
    // table.
    EXPECT_EQ(findstring("q"), nullptr);
}

TEST_F(ArrayTest, CheckForDestrClearsOnlyDestructedObjects) {
    object_t *gone = destructed_object(2);
    object_t *alive = destructed_object(2);
    // The helper makes destructed objects; clearing the flags turns this one into a live object
    // that the check must leave alone.
    alive->flags = 0;
    array_t *a = allocate_array(3);
    a->item[0] = object_value(gone);
    a->item[1] = object_value(alive);
    check_for_destr(a);
    EXPECT_EQ(a->item[0].type, T_INT);
    EXPECT_EQ(a->item[0].subtype, 0);
    EXPECT_EQ(a->item[1].u.ob, alive);
    EXPECT_EQ(gone->ref, 1u);
    free_array(a);
    free_object(gone, "test");
    // Marked destructed before its last reference goes, as the fixture does with its own objects.
    alive->flags = O_DESTRUCTED;
    free_object(alive, "test");
}

struct explode_case_t {
    const char *str, *del;
    int max;
    const char *result;
};

TEST_F(ArrayTest, ExplodeTable) {
    // One leading and one trailing delimiter are dropped, so ",,a" gives "" and "a". With a
    // maximum of 3, the single-character delimiter still loses one trailing copy ("a,b,c," ends in
    // "c"), but a longer one stays ("a--b--c--" ends in "c--"). An empty delimiter splits into
    // characters and drops those beyond the maximum.
    const explode_case_t cases[] = {
        {"a,,b", ",", 1000, "({ \"a\", \"\", \"b\" })"},
        {"a,b,", ",", 1000, "({ \"a\", \"b\" })"},
        {"a,b,,", ",", 1000, "({ \"a\", \"b\", \"\" })"},
        {",a", ",", 1000, "({ \"a\" })"},
        {",,a", ",", 1000, "({ \"\", \"a\" })"},
        {",", ",", 1000, "({})"},
        {"", ",", 1000, "({})"},
        {"abc", "", 1000, "({ \"a\", \"b\", \"c\" })"},
        {"a--b--", "--", 1000, "({ \"a\", \"b\" })"},
        {"a--b---c", "--", 1000, "({ \"a\", \"b\", \"-c\" })"},
        {"abc", "abc", 1000, "({})"},
        {"abc", "x", 1000, "({ \"abc\" })"},
        // At the maximum size the last element holds the unsplit rest.
        {"abcde", "", 3, "({ \"a\", \"b\", \"c\" })"},
        {"a,b,c,d", ",", 3, "({ \"a\", \"b\", \"c,d\" })"},
        {"a,b,c", ",", 3, "({ \"a\", \"b\", \"c\" })"},
        {"a,b,c,", ",", 3, "({ \"a\", \"b\", \"c\" })"},
        {"a,b,c,,", ",", 3, "({ \"a\", \"b\", \"c,,\" })"},
        {"a--b--c--", "--", 3, "({ \"a\", \"b\", \"c--\" })"},
        {"a--b--c", "--", 3, "({ \"a\", \"b\", \"c\" })"},
        {"a,b", ",", 1, "({ \"a,b\" })"},
    };
    for (const auto &c : cases) {
        max_array_size = c.max;
        array_t *r = explode_string(c.str, strlen(c.str), c.del, strlen(c.del));
        EXPECT_EQ(show(r), c.result) << "explode(\"" << c.str << "\", \"" << c.del << "\") max " << c.max;
        // The elements are malloced strings even when no split took place.
        for (int i = 0; i < r->size; i++) EXPECT_EQ(r->item[i].subtype, STRING_MALLOCED);
        free_array(r);
    }
}

TEST_F(ArrayTest, ImplodeJoinsOnlyStrings) {
    struct {
        // Rows hold functions rather than arrays, so an array is built when its row runs and freed
        // right after. In the first row the integer is skipped together with its separator, which
        // gives "a, b" and not "a, , b".
        array_t *(*make)();
        const char *sep, *result;
    } cases[] = {
        {[] {
             array_t *a = allocate_array(3);
             a->item[0] = malloced_value("a");
             a->item[1] = integer_value(1);
             a->item[2] = malloced_value("b");
             return a;
         },
         ", ", "a, b"},
        {[] { return integer_array({1, 2}); }, ",", ""},
        {[] { return &the_null_array; }, ",", ""},
        {[] { return string_array({"x", "y", "z"}); }, "", "xyz"},
        {[] { return string_array({"only"}); }, "--", "only"},
    };
    for (const auto &c : cases) {
        array_t *a = c.make();
        char *s = implode_string(a, c.sep, strlen(c.sep));
        EXPECT_STREQ(s, c.result);
        EXPECT_EQ(counted_strlen(s), strlen(c.result));
        free_malloced_string(s);
        free_array(a);
    }
}

TEST_F(ArrayTest, MemberArray) {
    object_t *gone = destructed_object(2);
    array_t *a = allocate_array(6);
    a->item[0] = integer_value(1);
    a->item[1] = malloced_value("two");
    a->item[2] = float_value(3.0f);
    a->item[3] = object_value(gone);
    a->item[4] = integer_value(3);
    a->item[5] = shared_value("two");
    svalue_t two = shared_value("two");
    // Same length as "two" and different only in the last character, so comparing lengths or
    // beginnings would not be enough.
    svalue_t other = malloced_value("twx");
    // The rows copy the two string values without raising their counts, so each string is freed
    // once after the loop, however many rows use it. The number 3 is found at 4, not at the float
    // 3.0 in place 2, and 0 is found at 3, where the destructed object is cleared during the
    // search.
    struct {
        svalue_t item;
        int start, result;
    } cases[] = {
        {integer_value(3), 0, 4}, {integer_value(3), 5, -1}, {two, 0, 1},         {two, 2, 5},
        {other, 0, -1},       {float_value(3.0f), 0, 2}, {integer_value(0), 0, 3}, {integer_value(1), 99, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(member_array(&c.item, a, c.start), c.result) << type_name(c.item.type) << " from " << c.start;
    EXPECT_EQ(a->item[3].type, T_INT);
    EXPECT_EQ(gone->ref, 1u);
    free_svalue(&two, "test");
    free_svalue(&other, "test");
    free_array(a);
    free_object(gone, "test");
}

TEST_F(ArrayTest, MemberString) {
    EXPECT_EQ(member_string('b', "abc", 3, 0), 1);
    EXPECT_EQ(member_string('a', "abc", 3, 1), -1);
    // The terminating zero can be found as well, at the index equal to the length.
    EXPECT_EQ(member_string(0, "abc", 3, 0), 3);
    // Only the low 8 bits of the searched number count, so 'c' + 256 is 'c'.
    EXPECT_EQ(member_string('c' + 256, "abc", 3, 0), 2);
    // A start equal to the length is allowed and finds nothing; one step further raises an error.
    EXPECT_EQ(member_string('a', "abc", 3, 3), -1);
    EXPECT_EQ(error_text([] { member_string('a', "abc", 3, 4); }),
              "*Index to start search from in member_array() is > string length.\n");
}

TEST_F(ArrayTest, BuiltinSortOfIntsStringsFloatsAndArrays) {
    array_t *a = integer_array({3, 1, 2});
    array_t *up = builtin_sort_array(a, 1);
    array_t *down = builtin_sort_array(a, -1);
    EXPECT_EQ(show(up), "({ 1, 2, 3 })");
    EXPECT_EQ(show(down), "({ 3, 2, 1 })");
    // Sorting returns a new array and leaves the input order alone, so the same input serves both
    // directions.
    EXPECT_EQ(show(a), "({ 3, 1, 2 })");
    for (array_t *x : {a, up, down}) free_array(x);

    a = string_array({"pear", "apple", "fig"});
    // A direction of 0 sorts ascending, just as 1 does.
    up = builtin_sort_array(a, 0);
    EXPECT_EQ(show(up), "({ \"apple\", \"fig\", \"pear\" })");
    free_array(up);
    free_array(a);

    a = allocate_array(2);
    // Inner arrays are ordered by their first element.
    a->item[0] = array_value(integer_array({2}));
    a->item[1] = array_value(integer_array({1}));
    up = builtin_sort_array(a, 1);
    EXPECT_EQ(show(up), "({ ({ 1 }), ({ 2 }) })");
    free_array(up);
    free_array(a);
}

TEST_F(ArrayTest, BuiltinSortErrors) {
    struct {
        array_t *(*make)();
        const char *text;
    } cases[] = {
        {[] {
             array_t *a = integer_array({1, 0});
             // The integer overwritten here owns nothing, so it needs no free first.
             a->item[1] = malloced_value("a");
             return a;
         },
         "*built-in sort_array() can only handle homogeneous arrays of strings/ints/floats/arrays\n"},
        {[] {
             array_t *a = allocate_array(2);
             a->item[0] = array_value(integer_array({1}));
             a->item[1] = array_value(&the_null_array);
             return a;
         },
         "*Illegal to have empty array in array for sort_array()\n"},
        {[] {
             array_t *a = allocate_array(2);
             a->item[0] = array_value(integer_array({1}));
             a->item[1] = array_value(string_array({"b"}));
             return a;
         },
         "*sort_array() cannot handle arrays of arrays whose 1st elems\naren't strings/ints/floats\n"},
    };
    for (const auto &c : cases) {
        array_t *a = c.make();
        try {
            builtin_sort_array(a, 1);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const error_exception_t &e) {
            EXPECT_EQ(e.text, c.text);
        }
        free_array(a);
    }
}

TEST_F(ArrayTest, FilterKeepsTheFlaggedElements) {
    array_t *a = string_array({"a", "b", "c"});
    // There is one flag byte per element, zeros included, so the string's own end cannot mark the
    // last flag; the array size has to.
    array_t *r = filter_array_by_flags(a, "\1\0\1");
    EXPECT_EQ(show(r), "({ \"a\", \"c\" })");
    // The kept string is shared between a and the result, not copied.
    EXPECT_EQ(counted_ref(r->item[0].u.string), 2);
    free_array(r);
    EXPECT_EQ(filter_array_by_flags(a, "\0\0\0"), &the_null_array);
    free_array(a);
}

TEST_F(ArrayTest, UniqueArrayGroupsInOrderOfFirstAppearance) {
    array_t *a = integer_array({10, 11, 12, 13, 14, 15, 16});
    // keys[i] belongs to a's element i. The malloced and the shared "odd" form one group, because
    // keys are compared by text. The element with the T_INVALID key, 16, appears in neither
    // result.
    svalue_t keys[7] = {malloced_value("odd"), integer_value(2), shared_value("odd"), integer_value(2),
                        const0,                float_value(1.5f), {T_INVALID, 0, {0}}};
    array_t *r = unique_array_groups(a, keys, &const0);
    EXPECT_EQ(show(r), "({ ({ 10, 12 }), ({ 11, 13 }), ({ 15 }) })");
    free_array(r);
    svalue_t skip = integer_value(2);
    // With 2 as the key to skip, 11 and 13 drop out, and 14, whose key 0 was skipped before, now
    // forms a group.
    r = unique_array_groups(a, keys, &skip);
    EXPECT_EQ(show(r), "({ ({ 10, 12 }), ({ 14 }), ({ 15 }) })");
    free_array(r);
    for (svalue_t &k : keys) free_svalue(&k, "test");
    free_array(a);
    EXPECT_EQ(findstring("odd"), nullptr);
}

// Equal keys keep the order that the driver's quickSort gives them, which
// is neither the input order nor a stable sort's.
TEST_F(ArrayTest, BuiltinSortPlacesEqualElementsLikeItsQuickSort) {
    const int keys[] = {2, 1, 2, 1, 2, 1, 3, 0};
    array_t *a = allocate_array(8);
    // An element pairs its sort key with its original position. Sorting looks at the first entry
    // alone, so the second reveals where equal keys ended up.
    for (int i = 0; i < 8; i++) a->item[i] = array_value(integer_array({keys[i], i}));
    struct {
        int dir;
        int tags[8];
    } cases[] = {{1, {7, 3, 1, 5, 4, 2, 0, 6}}, {-1, {6, 2, 0, 4, 3, 1, 5, 7}}};
    // Ascending, the three elements with key 1 come out as 3, 1, 5 and those with key 2 as 4, 2,
    // 0. The descending order is not the reverse of this: key 2 gives 2, 0, 4 there.
    for (const auto &c : cases) {
        array_t *r = builtin_sort_array(a, c.dir);
        for (int i = 0; i < 8; i++) EXPECT_EQ(r->item[i].u.arr->item[1].u.number, c.tags[i]) << "position " << i;
        free_array(r);
    }
    free_array(a);
}

}  // namespace
