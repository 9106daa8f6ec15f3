// Shared set-up for the value tests: a freshly reset driver state (limits,
// empty evaluator stack) and small value builders.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "driver/driver_state.h"
#include "interpreter/stack.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/mapping.h"
#include "values/stralloc.h"
#include "values/svalue.h"

struct ValuesTest : ::testing::Test {
    void SetUp() override { reset_driver_state(); }
    void TearDown() override { EXPECT_EQ(sp, start_of_stack - 1) << "stack left unbalanced"; }
};

inline svalue_t integer_value(int32_t n) { return make_int_svalue(n); }

inline svalue_t float_value(float f) {
    svalue_t v{T_FLOAT, 0, {0}};
    v.u.real = f;
    return v;
}

// A new shared string value; the value owns one reference.
inline svalue_t shared_value(const char *s) {
    svalue_t v{T_STRING, STRING_SHARED, {0}};
    v.u.string = make_shared_string(s);
    return v;
}

// A new malloced string value with count 1.
inline svalue_t malloced_value(const char *s) {
    svalue_t v{T_STRING, STRING_MALLOCED, {0}};
    v.u.string = int_string_copy(s);
    return v;
}

inline svalue_t array_value(array_t *a) {
    svalue_t v{T_ARRAY, 0, {0}};
    v.u.arr = a;
    return v;
}

// New array (count 1) of the given integers.
inline array_t *integer_array(std::initializer_list<int> items) {
    array_t *a = allocate_array(static_cast<int>(items.size()));
    int i = 0;
    for (int n : items) a->item[i++] = integer_value(n);
    return a;
}

// New array (count 1) of malloced copies of the given texts.
inline array_t *string_array(std::initializer_list<const char *> items) {
    array_t *a = allocate_array(static_cast<int>(items.size()));
    int i = 0;
    for (const char *s : items) a->item[i++] = malloced_value(s);
    return a;
}

// Readable form of an array of ints and strings: ({ 1, "a" }).
inline std::string show(const array_t *a) {
    std::string r = "({";
    for (int i = 0; i < a->size; i++) {
        const svalue_t &v = a->item[i];
        r += i ? ", " : " ";
        if (v.type == T_INT)
            r += std::to_string(v.u.number);
        else if (v.type == T_STRING)
            r += std::string("\"") + v.u.string + "\"";
        else if (v.type == T_ARRAY)
            r += show(v.u.arr);
        else
            r += type_name(v.type);
    }
    return r + (a->size ? " })" : "})");
}
