// Mappings: sizing and growth with the unfilled counter, key equality and
// hashing, listing order, aggregates, + += * *=, keys/values, deletion,
// the size limit, match_path and the string-key builders.
#include <cmath>
#include <string>
#include <vector>

#include "core/error.h"
#include "interpreter/error_context.h"
#include "values_fixture.h"

namespace {

using MappingTest = ValuesTest;

// table_size is the index mask, one less than the number of buckets: 7 for 8 buckets.
int buckets(const mapping_t *m) { return m->table_size + 1; }

// Consumes both arguments. The plain assignment moves the value's reference into the mapping, so
// only the key is freed; the mapping holds its own reference to a string key.
void set(mapping_t *m, svalue_t key, svalue_t value) {
    svalue_t *slot = find_for_insert(m, &key, 1);
    *slot = value;
    free_svalue(&key, "test");
}

void set_int(mapping_t *m, int key, int value) { set(m, integer_value(key), integer_value(value)); }

// The key starts as a malloced string, so each insertion also goes through the conversion to a
// shared string.
void set_str(mapping_t *m, const char *key, svalue_t value) { set(m, malloced_value(key), value); }

// The value for key, or "undefined" / "absent-like" text.
std::string get(mapping_t *m, svalue_t key) {
    // The result points into the mapping or at const0u, not into the key, so it stays valid after
    // the key is freed. The key is consumed, which lets callers pass temporaries.
    const svalue_t *v = find_in_mapping(m, &key);
    free_svalue(&key, "test");
    // A missing key is recognised by address, so a stored 0 still reads as "0".
    if (v == &const0u) return "undefined";
    if (v->type == T_INT) return std::to_string(v->u.number);
    if (v->type == T_STRING) return v->u.string;
    return type_name(v->type);
}

std::string keys_of(mapping_t *m) {
    array_t *k = mapping_indices(m);
    std::string r = show(k);
    free_array(k);
    return r;
}

TEST_F(MappingTest, SizingGivesPowersOfTwoAndEightyPercentUnfilled) {
    struct {
        // The unfilled counter starts at 80 percent of the buckets, rounded down: 32 * 80 / 100 =
        // 25. Requests up to 8 get the minimum table, 9 gets 16 buckets, and exactly 16 already
        // gets 32. The last row stops at the largest table.
        int n, buckets, unfilled;
    } cases[] = {{0, 8, 6}, {8, 8, 6}, {9, 16, 12}, {16, 32, 25}, {100, 128, 102}, {1 << 20, 32768, 26214}};
    // Raised above the largest request, so that the last row meets the limit on buckets and not
    // the one on entries.
    max_mapping_size = 1 << 21;
    for (const auto &c : cases) {
        mapping_t *m = allocate_mapping(c.n);
        EXPECT_EQ(buckets(m), c.buckets) << c.n;
        EXPECT_EQ(m->unfilled, c.unfilled) << c.n;
        EXPECT_EQ(m->count, 0u);
        free_mapping(m);
    }
    // The request for 1000 is cut to 10 before sizing, which gives 16 buckets.
    max_mapping_size = 10;
    mapping_t *m = allocate_mapping(1000);
    EXPECT_EQ(buckets(m), 16) << "sized for at most the maximum mapping size";
    free_mapping(m);
}

TEST_F(MappingTest, TheSixthFilledBucketDoublesTheTable) {
    mapping_t *m = allocate_mapping(0);
    // Integer keys drop their low four bits when hashed, so 16 * i goes to bucket i. Five filled
    // buckets bring the counter from 6 to 1.
    for (int i = 0; i < 5; i++) set_int(m, 16 * i, i);
    EXPECT_EQ(buckets(m), 8);
    EXPECT_EQ(m->unfilled, 1);
    set_int(m, 7, 0);  // same bucket as 0: nothing fills
    EXPECT_EQ(m->unfilled, 1);
    // Key 80 fills bucket 5, the sixth, and triggers the doubling. The new table allows 12 filled
    // buckets, of which 6 are in use, leaving 6.
    set_int(m, 80, 5);
    EXPECT_EQ(buckets(m), 16);
    EXPECT_EQ(m->unfilled, 6);
    EXPECT_EQ(m->count, 7u);
    for (int i = 0; i < 6; i++) EXPECT_EQ(get(m, integer_value(16 * i)), std::to_string(i));
    free_mapping(m);
}

TEST_F(MappingTest, GrowthSplitsChainsByTheNextHashBit) {
    mapping_t *m = allocate_mapping(0);
    // 0..15 share bucket 0; 128 also lands there with 8 buckets but moves
    // to bucket 8 when the table doubles.
    set_int(m, 3, 3);
    // 128 / 16 is 8: masked with 7 it gives bucket 0, masked with 15 it gives bucket 8.
    set_int(m, 128, 128);
    // Bucket 0 is already filled, so the fifth of these keys fills the sixth bucket and doubles
    // the table.
    for (int i = 1; i <= 5; i++) set_int(m, 16 * i, i);
    EXPECT_EQ(buckets(m), 16);
    EXPECT_EQ(m->table[8]->key.u.number, 128);
    EXPECT_EQ(m->table[0]->key.u.number, 3);
    EXPECT_EQ(m->table[0]->next, nullptr);
    // Splitting the chain fills one bucket more: 0 to 5 and 8 make seven, and 12 - 7 = 5.
    EXPECT_EQ(m->unfilled, 5);
    free_mapping(m);
}

TEST_F(MappingTest, ListingOrderForIntegerKeys) {
    mapping_t *m = allocate_mapping(0);
    // 1 and 2 share bucket 0, 17 is in bucket 1 and 33 in bucket 2, so the order depends on both
    // the bucket and the time of insertion.
    for (int k : {1, 2, 17, 33, -1}) set_int(m, k, k * 10);
    // Buckets from the highest down (-1 is in the last one), newest first
    // within a bucket.
    EXPECT_EQ(keys_of(m), "({ -1, 33, 17, 2, 1 })");
    // Values must come out in the same order as the keys.
    array_t *v = mapping_values(m);
    EXPECT_EQ(show(v), "({ -10, 330, 170, 20, 10 })");
    free_array(v);
    free_mapping(m);
}

// An int key is its 32-bit number: a slot whose number was written over
// an older pointer payload still finds the entry.
TEST_F(MappingTest, IntKeyIgnoresStalePayloadBits) {
    mapping_t *m = allocate_mapping(0);
    set(m, integer_value(7), integer_value(1));
    set(m, integer_value(-7), integer_value(2));
    svalue_t stale = integer_value(0);
    // The wide member is set first and the 32-bit number then overwrites only part of it, leaving
    // the other half of the payload non-zero. Hashing or comparing the whole payload would miss
    // the entry.
    stale.u.raw = int64_t(0x5555555500000000);
    stale.u.number = 7;
    EXPECT_EQ(get(m, stale), "1");
    stale.u.number = -7;
    EXPECT_EQ(get(m, stale), "2");
    free_mapping(m);
}

TEST_F(MappingTest, KeyEquality) {
    mapping_t *m = allocate_mapping(0);
    set(m, integer_value(0), integer_value(1));
    // Integer 0, 0.0 and -0.0 are one key, so the insertion through -0.0 below replaces the value
    // and the count stays 1.
    EXPECT_EQ(get(m, float_value(0.0f)), "1");
    EXPECT_EQ(get(m, float_value(-0.0f)), "1");
    set(m, float_value(-0.0f), integer_value(2));
    EXPECT_EQ(m->count, 1u);
    EXPECT_EQ(get(m, integer_value(0)), "2");

    // NaN is not equal to itself: each insertion adds an entry, taking the count from 1 to 3, and
    // no lookup finds either of them.
    float nan = std::nanf("");
    set(m, float_value(nan), integer_value(3));
    set(m, float_value(nan), integer_value(4));
    EXPECT_EQ(m->count, 3u);
    EXPECT_EQ(get(m, float_value(nan)), "undefined");

    // An integer never aliases a float of the same bit pattern, nor a
    // string key.
    set(m, float_value(1.0f), integer_value(5));
    // 0x3F800000 is the bit pattern of 1.0f, which is now a key; the type has to match as well as
    // the bits.
    EXPECT_EQ(get(m, integer_value(0x3F800000)), "undefined");
    svalue_t key = shared_value("str");
    set(m, key, integer_value(6));
    // An integer carrying the address of the shared key must not match it. It owns no reference,
    // so it is looked up directly and never freed.
    svalue_t same_bits = integer_value(0);
    same_bits.u.raw = reinterpret_cast<int64_t>(findstring("str"));
    EXPECT_EQ(find_in_mapping(m, &same_bits), &const0u);
    EXPECT_EQ(get(m, malloced_value("str")), "6");
    free_mapping(m);
    EXPECT_EQ(findstring("str"), nullptr);
}

TEST_F(MappingTest, StringKeysAreSharedInTheCallersValue) {
    mapping_t *m = allocate_mapping(0);
    // The insertion rewrites the caller's own svalue to the shared string, the same pointer that
    // the node stores. The caller still owns its reference and frees it below.
    svalue_t key = malloced_value("name");
    *find_for_insert(m, &key, 0) = integer_value(1);
    EXPECT_EQ(key.subtype, STRING_SHARED);
    EXPECT_EQ(key.u.string, findstring("name"));
    EXPECT_EQ(m->table[svalue_to_int(&key) & m->table_size]->key.u.string, key.u.string);
    free_svalue(&key, "test");
    EXPECT_EQ(find_string_in_mapping(m, "name")->u.number, 1);
    // Looking up a text that is not in the string table must fail without adding it there.
    EXPECT_EQ(find_string_in_mapping(m, "never shared"), &const0u);
    EXPECT_EQ(findstring("never shared"), nullptr);
    free_mapping(m);
    EXPECT_EQ(findstring("name"), nullptr);
}

TEST_F(MappingTest, AggregateKeepsTheFirstKeyAndTheLastValue) {
    // Slots alternate key and value. The malloced "a" and the shared "a" are the same key, so the
    // second pair only replaces 1 with 2, leaving two entries.
    svalue_t values[] = {malloced_value("a"), integer_value(1), shared_value("a"), integer_value(2), integer_value(5),
                         malloced_value("five")};
    mapping_t *m = load_mapping_from_aggregate(values, 6);
    EXPECT_EQ(m->count, 2u);
    EXPECT_EQ(get(m, malloced_value("a")), "2");
    EXPECT_EQ(get(m, integer_value(5)), "five");
    for (const svalue_t &v : values) EXPECT_EQ(v.type, T_INT) << "every slot is consumed";
    free_mapping(m);
    EXPECT_EQ(findstring("a"), nullptr);
}

TEST_F(MappingTest, AggregateBeyondTheMaximumReleasesWhatItBuilt) {
    max_mapping_size = 1;
    // The first pair fits the limit of 1 and is consumed; the second raises the error. The
    // half-built mapping has to be released by the callee, since the caller never receives a
    // pointer to it.
    svalue_t values[] = {malloced_value("k1"), malloced_value("v1"), malloced_value("k2"), malloced_value("v2")};
    try {
        load_mapping_from_aggregate(values, 4);
        ADD_FAILURE() << "no error";
    } catch (const error_exception_t &e) {
        EXPECT_EQ(e.text, "*Mapping exceeded maximum allowed size of 1.\n");
    }
    EXPECT_EQ(values[0].type, T_INT);
    EXPECT_EQ(values[2].type, T_STRING) << "the pair that did not fit still belongs to the caller";
    // Freeing all four slots is correct: consumed ones are plain integers by now, and the others
    // still own their strings.
    for (svalue_t &v : values) free_svalue(&v, "test");
    EXPECT_EQ(findstring("k1"), nullptr);
    EXPECT_EQ(findstring("k2"), nullptr);
}

TEST_F(MappingTest, InsertionBeyondTheMaximumChangesNothing) {
    max_mapping_size = 2;
    mapping_t *m = allocate_mapping(0);
    set_int(m, 1, 1);
    set_int(m, 100, 2);
    uint16_t unfilled = m->unfilled;
    // Key 200 hashes to bucket 4, which is empty, while 1 and 100 are in buckets 0 and 6. A
    // refused insertion must therefore not have counted that bucket as filled.
    svalue_t key = integer_value(200);
    EXPECT_THROW(find_for_insert(m, &key, 1), error_exception_t);
    EXPECT_EQ(m->count, 2u);
    EXPECT_EQ(m->unfilled, unfilled);
    EXPECT_EQ(get(m, integer_value(200)), "undefined");
    // The limit applies to new entries only; an existing key can still be given a new value.
    set_int(m, 100, 3);
    EXPECT_EQ(get(m, integer_value(100)), "3");
    free_mapping(m);
}

TEST_F(MappingTest, TheLargestTableGoesOnFillingWithoutGrowing) {
    max_mapping_size = 1 << 20;
    mapping_t *m = allocate_mapping(0);
    const int entries = 30000;
    // The keys hash to 0 through 29999, each with a bucket of its own in the largest table. That
    // is more than its 26214 allowance, so insertion must carry on once the counter is used up.
    for (int i = 0; i < entries; i++) set_int(m, 16 * i, i);
    EXPECT_EQ(buckets(m), MAP_MAX_BUCKETS);
    EXPECT_EQ(m->count, static_cast<uint32_t>(entries));
    EXPECT_EQ(get(m, integer_value(16 * 29999)), "29999");
    free_mapping(m);
}

TEST_F(MappingTest, AddTakesTheRightValuesWhicheverSideIsLarger) {
    mapping_t *small = allocate_mapping(0), *large = allocate_mapping(0);
    set_int(small, 1, 1);
    set_int(large, 1, 2);
    set_int(large, 2, 3);
    // Key 1 is in both operands with different values. Adding in both orders shows that the right
    // operand wins whether it is the larger or the smaller one.
    mapping_t *r = add_mapping(small, large);
    EXPECT_EQ(get(r, integer_value(1)), "2");
    EXPECT_EQ(get(r, integer_value(2)), "3");
    free_mapping(r);
    r = add_mapping(large, small);
    EXPECT_EQ(get(r, integer_value(1)), "1");
    EXPECT_EQ(r->count, 2u);
    free_mapping(r);
    mapping_t *empty = allocate_mapping(0);
    // An empty left side still yields a separate mapping, not another reference to the right one,
    // so changing the result cannot affect small.
    r = add_mapping(empty, small);
    EXPECT_NE(r, small);
    EXPECT_EQ(get(r, integer_value(1)), "1");
    free_mapping(r);
    EXPECT_EQ(small->ref, 1u);
    for (mapping_t *x : {small, large, empty}) free_mapping(x);
}

TEST_F(MappingTest, CopyReversesEachBucket) {
    mapping_t *m = allocate_mapping(0);
    // All three keys are below 16 and share bucket 0, where the newest comes first. Copying puts
    // each node at the head of the new chain, which turns 3, 2, 1 into 1, 2, 3.
    for (int k : {1, 2, 3}) set_int(m, k, k);
    mapping_t *c = copy_mapping(m);
    EXPECT_EQ(keys_of(m), "({ 3, 2, 1 })");
    EXPECT_EQ(keys_of(c), "({ 1, 2, 3 })");
    EXPECT_EQ(c->unfilled, m->unfilled);
    free_mapping(c);
    free_mapping(m);
}

TEST_F(MappingTest, AbsorbAddsInPlace) {
    mapping_t *m = allocate_mapping(0), *other = allocate_mapping(0), *empty = allocate_mapping(0);
    set_str(m, "a", malloced_value("old"));
    set_str(other, "a", malloced_value("new"));
    set_str(other, "b", integer_value(2));
    absorb_mapping(m, empty);
    EXPECT_EQ(m->count, 1u);
    // Absorbing a mapping into itself must leave its entries intact.
    absorb_mapping(m, m);
    EXPECT_EQ(get(m, malloced_value("a")), "old");
    absorb_mapping(m, other);
    EXPECT_EQ(m->count, 2u);
    EXPECT_EQ(get(m, malloced_value("a")), "new");
    EXPECT_EQ(get(m, malloced_value("b")), "2");
    for (mapping_t *x : {m, other, empty}) free_mapping(x);
}

TEST_F(MappingTest, ComposeMapsValuesThroughTheSecondMapping) {
    mapping_t *a = allocate_mapping(0), *b = allocate_mapping(0);
    set_str(a, "x", malloced_value("k"));
    set_str(a, "y", malloced_value("z"));
    set_str(b, "k", integer_value(5));
    // With flag 1 the result is a new mapping and a is untouched: "x" leads to "k", which b maps
    // to 5, while "y" leads to "z", which b lacks, so "y" is left out.
    mapping_t *r = compose_mapping(a, b, 1);
    EXPECT_EQ(r->count, 1u);
    EXPECT_EQ(get(r, malloced_value("x")), "5");
    EXPECT_EQ(a->count, 2u);
    free_mapping(r);
    // With flag 0 the work is done in a itself, which is returned without an extra reference; one
    // free_mapping is enough.
    EXPECT_EQ(compose_mapping(a, b, 0), a);
    EXPECT_EQ(a->count, 1u);
    EXPECT_EQ(get(a, malloced_value("y")), "undefined");
    free_mapping(a);
    free_mapping(b);
    for (const char *s : {"x", "y", "k", "z"}) EXPECT_EQ(findstring(s), nullptr) << s;
}

TEST_F(MappingTest, KeysAndValuesCorrespond) {
    mapping_t *m = allocate_mapping(0);
    // The keys run from -100 to 173, so there are negative hashes, shared buckets and growth. The
    // fixed relation between key and value lets each pair be checked at any position.
    for (int i = 0; i < 40; i++) set_int(m, i * 7 - 100, i);
    array_t *k = mapping_indices(m), *v = mapping_values(m);
    ASSERT_EQ(k->size, 40);
    for (int i = 0; i < 40; i++) EXPECT_EQ(k->item[i].u.number, v->item[i].u.number * 7 - 100);
    free_array(k);
    free_array(v);
    free_mapping(m);
    mapping_t *empty = allocate_mapping(0);
    EXPECT_EQ(mapping_indices(empty), &the_null_array);
    free_mapping(empty);
}

TEST_F(MappingTest, DeletingEverythingKeepsTheBuckets) {
    mapping_t *m = allocate_mapping(0);
    for (int i = 0; i < 20; i++) set_int(m, 16 * i, i);
    int grown = buckets(m);
    EXPECT_GT(grown, 8);
    int filled = 0;
    // Keys 0 to 304 in steps of 16 hash to 0 through 19, so the table grows to 32 buckets with 20
    // filled and 25 - 20 = 5 unfilled. After all deletions the counter must be back at 25.
    for (int i = 0; i < grown; i++) filled += m->table[i] != nullptr;
    int unfilled = m->unfilled;
    // Deleting a key that is not there is a no-op and leaves the count alone.
    svalue_t absent = integer_value(12345);
    mapping_delete(m, &absent);
    EXPECT_EQ(m->count, 20u);
    for (int i = 0; i < 20; i++) {
        svalue_t key = integer_value(16 * i);
        mapping_delete(m, &key);
    }
    EXPECT_EQ(m->count, 0u);
    EXPECT_EQ(buckets(m), grown);
    EXPECT_EQ(m->unfilled, unfilled + filled) << "each emptied bucket may fill again";
    free_mapping(m);
}

TEST_F(MappingTest, MatchPath) {
    mapping_t *m = allocate_mapping(0);
    set_str(m, "/", integer_value(1));
    set_str(m, "/a/", integer_value(2));
    mapping_t *n = allocate_mapping(0);
    set_str(n, "/a", integer_value(3));
    set_str(n, "/a/b/c", integer_value(4));
    // The longest matching prefix wins. Repeated and trailing slashes are ignored, so "/a/" is
    // looked up as "/a", misses the key "/a/" and falls back to "/". A key ending in a slash
    // matches only what lies below it, as "/a/x" does. Without a leading slash nothing matches.
    struct {
        mapping_t *m;
        const char *path;
        int result;  // -1: undefined
    } cases[] = {
        {m, "/a/b", 2}, {m, "/b", 1}, {m, "/a", 1}, {m, "/a/", 1}, {m, "/a/x", 2}, {n, "//a//", 3}, {n, "/a/b/c", 4},
        {n, "/a//b///c/", 4}, {n, "/x", -1}, {n, "a", -1},
    };
    for (const auto &c : cases) {
        const svalue_t *v = match_path(c.m, c.path);
        if (c.result < 0) {
            EXPECT_EQ(v, &const0u) << c.path;
        } else {
            EXPECT_EQ(v->u.number, c.result) << c.path;
        }
    }
    free_mapping(m);
    free_mapping(n);
}

TEST_F(MappingTest, BuildersWithStringKeys) {
    mapping_t *m = allocate_mapping(0);
    array_t *a = integer_array({1});
    add_mapping_pair(m, "n", 5);
    add_mapping_string(m, "s", "text");
    add_mapping_malloced_string(m, "m", int_string_copy("mine"));
    // findstring works only because the call for "s" has already shared "text", and it adds no
    // reference itself. The mapping takes one for this value, so the two entries give a count of
    // 2.
    add_mapping_shared_string(m, "h", findstring("text"));
    add_mapping_array(m, "a", a);
    // A second call with the same key replaces the value, so the count stays at 5.
    add_mapping_pair(m, "n", 6);
    EXPECT_EQ(m->count, 5u);
    EXPECT_EQ(get(m, malloced_value("n")), "6");
    EXPECT_EQ(get(m, malloced_value("m")), "mine");
    EXPECT_EQ(counted_ref(findstring("text")), 2);
    EXPECT_EQ(a->ref, 2u);
    free_mapping(m);
    EXPECT_EQ(a->ref, 1u);
    free_array(a);
    for (const char *s : {"n", "s", "m", "h", "a", "text"}) EXPECT_EQ(findstring(s), nullptr) << s;
}

TEST_F(MappingTest, UniqueMappingListsEachGroupFromItsLastElement) {
    array_t *a = integer_array({1, 2, 3, 4, 5});
    // The keys run parallel to the elements. T_INVALID leaves element 4 out, 0 groups 1 and 3, and
    // "s" groups 2 and 5. String keys are shared in place but remain the caller's to free.
    svalue_t keys[5] = {integer_value(0), malloced_value("s"), integer_value(0), {T_INVALID, 0, {0}}, malloced_value("s")};
    mapping_t *m = unique_mapping_groups(a, keys);
    EXPECT_EQ(m->count, 2u);
    EXPECT_EQ(keys[1].subtype, STRING_SHARED);
    svalue_t zero = integer_value(0);
    const svalue_t *v = find_in_mapping(m, &zero);
    ASSERT_EQ(v->type, T_ARRAY);
    EXPECT_EQ(show(v->u.arr), "({ 3, 1 })");
    v = find_string_in_mapping(m, "s");
    ASSERT_EQ(v->type, T_ARRAY);
    EXPECT_EQ(show(v->u.arr), "({ 5, 2 })");
    free_mapping(m);
    for (svalue_t &k : keys) free_svalue(&k, "test");
    free_array(a);
    EXPECT_EQ(findstring("s"), nullptr);

    max_mapping_size = 1;
    a = integer_array({1, 2});
    // Two different keys exceed the limit of 1. The array still belongs to the caller after the
    // error.
    svalue_t two[2] = {integer_value(1), integer_value(2)};
    EXPECT_THROW(unique_mapping_groups(a, two), error_exception_t);
    free_array(a);
}

TEST_F(MappingTest, TraverseStopsWhenAsked) {
    mapping_t *m = allocate_mapping(0);
    for (int k : {1, 2, 3}) set_int(m, k, k);
    std::vector<int> seen;
    // The keys share one bucket and are visited newest first: 3, then 2, where the non-zero return
    // ends the walk before 1. The callback captures nothing, so the list is passed through the
    // extra pointer.
    map_traverse(
        m,
        [](mapping_t *, mapping_node_t *node, void *extra) {
            auto *list = static_cast<std::vector<int> *>(extra);
            list->push_back(node->key.u.number);
            return node->key.u.number == 2 ? 1 : 0;
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<int>{3, 2}));
    free_mapping(m);
}

TEST_F(MappingTest, StatisticsFollowMappingsAndNodes) {
    // The counters are global and may already include other mappings, so only differences from
    // these values are checked.
    int mappings = num_mappings, nodes = total_mapping_nodes, size = total_mapping_size;
    mapping_t *m = allocate_mapping(0);
    for (int i = 0; i < 300; i++) set_int(m, i, i);
    EXPECT_EQ(num_mappings, mappings + 1);
    EXPECT_EQ(total_mapping_nodes, nodes + 300);
    EXPECT_GT(total_mapping_size, size);
    free_mapping(m);
    EXPECT_EQ(num_mappings, mappings);
    EXPECT_EQ(total_mapping_nodes, nodes);
    EXPECT_EQ(total_mapping_size, size);
}

}  // namespace
