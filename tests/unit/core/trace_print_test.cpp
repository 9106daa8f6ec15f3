// The value printer of error texts and traces: nesting it cannot show
// prints as "...", whatever the depth, on a bounded native stack.
#include "../values/values_fixture.h"

#include "core/error.h"
#include "interpreter/error_context.h"

namespace {

// A mapping value nested `depth` times as the value of key 1 (count 1).
svalue_t nested_mapping(int depth) {
    svalue_t v = integer_value(7);
    for (int i = 0; i < depth; i++) {
        mapping_t *m = allocate_mapping(1);
        svalue_t key = integer_value(1);
        *find_for_insert(m, &key, 0) = v;
        v = svalue_t{T_MAPPING, 0, {0}};
        v.u.map = m;
    }
    return v;
}

std::string printed(const svalue_t &v) {
    std::string s;
    print_svalue(&v, &s);
    return s;
}

TEST_F(ValuesTest, ShallowValuesPrintWhole) {
    svalue_t m = nested_mapping(2);
    EXPECT_EQ(printed(m), "([ /* sizeof() == 1 */\n  1 : ([ /* sizeof() == 1 */\n  1 : 7,\n]),\n])");
    free_svalue(&m, "test");
}

TEST_F(ValuesTest, DeepMappingValuesPrintAsDots) {
    svalue_t m = nested_mapping(100000);
    std::string s = printed(m);
    EXPECT_NE(s.find(" : ...,"), std::string::npos);
    EXPECT_LT(s.size(), size_t(4096));
    free_svalue(&m, "test");
}

TEST_F(ValuesTest, DeepLvalueTargetsPrintAsDots) {
    // Each lvalue's target is the one before; the first holds a number.
    const int depth = 100000;
    std::vector<svalue_t> chain(depth);
    chain[0] = integer_value(3);
    for (int i = 1; i < depth; i++) {
        chain[i].type = T_LVALUE;
        chain[i].subtype = 0;
        chain[i].u.lvalue = &chain[i - 1];
    }
    std::string s = printed(chain[depth - 1]);
    EXPECT_EQ(s.rfind("lvalue: lvalue: ", 0), 0u);
    EXPECT_NE(s.find("..."), std::string::npos);
    EXPECT_EQ(s.find('3'), std::string::npos);
}

}  // namespace
