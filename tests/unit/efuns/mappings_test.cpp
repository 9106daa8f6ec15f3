// The mapping efuns without callbacks: allocate_mapping, keys, values,
// map_delete and match_path.
#include "efun_run_fixture.h"

namespace {

// Checks the mapping efuns by running LPC and comparing the listed contents. Mappings are shared
// by reference, so several snippets keep a second variable or drop the first one to show whether a
// change or a value reaches beyond the variable it was made through.
TEST_F(EfunTest, KeysAndValuesCorrespond) {
    EXPECT_EQ(body("mapping m = ([ 1: \"a\", 17: \"b\", 33: \"c\" ]); return ({ keys(m), values(m) });"),
              "({ ({ 33, 17, 1 }), ({ \"c\", \"b\", \"a\" }) })")
        << "listing order: buckets from the highest down";
    EXPECT_EQ(expr("keys(([ ]))"), "({ })");
    EXPECT_EQ(expr("values(([ ]))"), "({ })");
}

TEST_F(EfunTest, AllocateMappingGivesAnEmptyMapping) {
    // The size is only a hint: it adds no entries, and a negative one gives an empty mapping
    // instead of an error.
    EXPECT_EQ(body("mapping m = allocate_mapping(100); m[\"x\"] = 1; return m;"), "([ \"x\": 1 ])");
    EXPECT_EQ(expr("allocate_mapping(0)"), "([ ])");
    EXPECT_EQ(expr("allocate_mapping(-5)"), "([ ])");
}

TEST_F(EfunTest, MapDeleteChangesTheMappingInPlace) {
    EXPECT_EQ(body("mapping m = ([ \"a\": 1, \"b\": 2 ]); mapping n = m; map_delete(m, \"a\"); return n;"),
              "([ \"b\": 2 ])");
    // Neither a missing key nor the string "1" touches the entry under the int 1.
    EXPECT_EQ(body("mapping m = ([ 1: 2 ]); map_delete(m, 5); map_delete(m, \"1\"); return m;"), "([ 1: 2 ])");
    // A float zero does find the entry stored under the int 0.
    EXPECT_EQ(body("mapping m = ([ 0: 1 ]); map_delete(m, 0.0); return m;"), "([ ])");
    EXPECT_EQ(body("string k = \"a\" + \"b\"; mapping m = ([ \"ab\": 1 ]); map_delete(m, k); return m;"), "([ ])")
        << "an unshared key text finds the shared key";
}

TEST_F(EfunTest, MatchPath) {
    // The longest key that is a leading part of the path wins, so "/a/" beats "/" for "/a/b".
    // Repeated and trailing slashes in the path are ignored, and no match gives the undefined
    // zero.
    const efun_case_t cases[] = {
        {"match_path(([ \"/\": 1, \"/a/\": 2 ]), \"/a/b\")", "2"},
        {"match_path(([ \"/a\": 3 ]), \"//a//\")", "3"},
        {"match_path(([ \"/a/b/c\": 4, \"/\": 1 ]), \"/a/b/c\")", "4"},
        {"match_path(([ \"/x\": 1 ]), \"/a\")", "UNDEF"},
    };
    EXPECT_EXPRS(cases);
    EXPECT_EQ(body("mixed *v = ({ 1 }); mapping m = ([ \"/\": v ]); mixed r = match_path(m, \"/q\"); m = 0;"
                   " return r;"),
              "({ 1 })")
        << "the value outlives the mapping";
}

}  // namespace
