// The object sweep's timing and its hand-over to the swap file: at most one
// sweep per 900 seconds, and only objects idle for the configured time,
// without a heart beat and not yet swapped, are offered.
#include "driver/sweep.h"

#include "core/rc.h"
#include "objects/simulate.h"
#include "scheduler/heart_beat.h"
#include "scheduler_fixture.h"

namespace {

constexpr int TIME_TO_SWAP_SECONDS = 300;

std::vector<std::string> swapped;
int line_swaps;

int record_swap(object_t *ob) {
    swapped.push_back(ob->obname);
    return 1;
}
void record_line_swap(program_t *) { line_swaps++; }

struct SweepTest : SchedulerTest {
    object_t *saved_list = nullptr;
    int saved_swap = 0, saved_clean_up = 0;
    void SetUp() override {
        SchedulerTest::SetUp();
        saved_list = obj_list;
        saved_swap = config_int[TIME_TO_SWAP];
        saved_clean_up = config_int[TIME_TO_CLEAN_UP];
        config_int[TIME_TO_SWAP] = TIME_TO_SWAP_SECONDS;
        config_int[TIME_TO_CLEAN_UP] = 0;
        obj_list = nullptr;
        next_sweep_time = 0;
        swapped.clear();
        line_swaps = 0;
        sweep_swap_hooks = {record_line_swap, record_swap};
    }
    void TearDown() override {
        sweep_swap_hooks = {};
        obj_list = saved_list;
        config_int[TIME_TO_SWAP] = saved_swap;
        config_int[TIME_TO_CLEAN_UP] = saved_clean_up;
        for (object_t *ob : objects) set_heart_beat(ob, 0);
        SchedulerTest::TearDown();
    }
    // An object on obj_list (at its head) last used `idle` seconds ago.
    object_t *listed(const char *name, int idle) {
        object_t *ob = make_object(name);
        ob->time_of_ref = int32_t(current_time - idle);
        ob->next_all = obj_list;
        obj_list = ob;
        return ob;
    }
};

TEST_F(SweepTest, OffersIdleObjectsToTheSwapFile) {
    listed("fresh", TIME_TO_SWAP_SECONDS - 1);
    listed("idle", TIME_TO_SWAP_SECONDS);
    set_heart_beat(listed("beating", 5000), 1);
    listed("gone", 5000)->flags |= O_SWAPPED;
    look_for_objects_to_swap();
    EXPECT_EQ(swapped, std::vector<std::string>{"idle"});
    EXPECT_EQ(line_swaps, 4) << "every object's line numbers are offered";
}

TEST_F(SweepTest, RunsAtMostOncePerInterval) {
    listed("idle", 5000);
    look_for_objects_to_swap();
    EXPECT_EQ(next_sweep_time, current_time + SWEEP_INTERVAL);
    current_time += SWEEP_INTERVAL - 1;
    look_for_objects_to_swap();
    EXPECT_EQ(swapped.size(), 1u);
    current_time += 1;
    look_for_objects_to_swap();
    EXPECT_EQ(swapped.size(), 2u);
}

TEST_F(SweepTest, NoSwappingWhenTheTimeToSwapIsZero) {
    config_int[TIME_TO_SWAP] = 0;
    listed("idle", 5000);
    look_for_objects_to_swap();
    EXPECT_TRUE(swapped.empty());
    EXPECT_EQ(line_swaps, 0);
}

}  // namespace
