// The object sweep's timing: at most one sweep per 900 seconds.
#include "driver/sweep.h"

#include "objects/simulate.h"
#include "scheduler_fixture.h"

namespace {

// Moves current_time by hand and watches next_sweep_time to see whether look_for_objects_to_swap()
// started a sweep; obj_list is emptied meanwhile and restored before the base class tears down.
struct SweepTest : SchedulerTest {
    object_t *saved_list = nullptr;
    void SetUp() override {
        SchedulerTest::SetUp();
        saved_list = obj_list;
        obj_list = nullptr;
        next_sweep_time = 0;
    }
    void TearDown() override {
        obj_list = saved_list;
        SchedulerTest::TearDown();
    }
};

TEST_F(SweepTest, RunsAtMostOncePerInterval) {
    long start = current_time;
    look_for_objects_to_swap();
    EXPECT_EQ(next_sweep_time, start + SWEEP_INTERVAL);
    current_time += SWEEP_INTERVAL - 1;
    look_for_objects_to_swap();
    EXPECT_EQ(next_sweep_time, start + SWEEP_INTERVAL) << "a second sweep inside the interval";
    // The clock now equals next_sweep_time exactly, which already counts as due.
    current_time += 1;
    look_for_objects_to_swap();
    EXPECT_EQ(next_sweep_time, start + 2 * SWEEP_INTERVAL);
}

}  // namespace
