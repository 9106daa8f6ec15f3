// Shared set-up for the scheduler tests: a freshly reset driver state, a
// settable clock, and test objects whose program either has a heart_beat
// function or not. Objects are destructed and freed when the test ends.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bytecode/program.h"
#include "core/error.h"
#include "core/process.h"
#include "driver/driver_state.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "interpreter/stack.h"
#include "objects/object.h"
#include "scheduler/call_out.h"
#include "values/array.h"
#include "values/stralloc.h"

// The clock of the tests starts here: a second that is not a multiple of
// the wheel size.
constexpr long TEST_START_TIME = 1000000007;

struct SchedulerTest : ::testing::Test {
    // Programs that have (index 0) and have not (index 1) a heart_beat.
    program_t programs[2]{};
    uint16_t flags[1] = {0};
    std::vector<object_t *> objects;

    void SetUp() override {
        reset_driver_state();
        current_time = TEST_START_TIME;
        call_out_time = 0;
        programs[0].heart_beat_index = 0;
        programs[0].function_flags = flags;
        programs[1].heart_beat_index = -1;
    }

    void TearDown() override {
        for (object_t *ob : objects) ob->flags |= O_DESTRUCTED;
        remove_all_call_out(nullptr);
        for (call_t *c : call_list) EXPECT_EQ(c, nullptr) << "call-outs left in the wheel";
        for (object_t *ob : objects) {
            ob->prog = nullptr;
            free_object(ob, "test");
        }
        EXPECT_EQ(sp, start_of_stack - 1) << "value stack left unbalanced";
        EXPECT_EQ(current_error_context, nullptr);
        reset_driver_state();
    }

    object_t *make_object(const char *name, bool with_heart_beat = true) {
        object_t *ob = get_empty_object(0);
        ob->obname = strdup(name);
        ob->prog = &programs[with_heart_beat ? 0 : 1];
        objects.push_back(ob);
        return ob;
    }
};

// A string value that refers to s without owning it.
inline svalue_t name_sv(const char *s) {
    svalue_t v{T_STRING, STRING_CONSTANT, {0}};
    v.u.const_string = s;
    return v;
}
