// The heart-beat alarm and the descriptor wait: an alarm that fires before
// the wait begins still ends it at once, and the load averages.
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/load_av.h"
#include "core/process.h"
#include "interpreter/interpret.h"
#include "scheduler/poll_set.h"
#include "scheduler/ualarm.h"

namespace {

// Tests the alarm and the descriptor wait with real signals, pipes and elapsed time, and the load
// averages with a clock set by hand. The alarm sets heart_beat_flag and also wakes
// wait_poll_set(), so a 20-second wait that ends within one second shows that the wake-up arrived.
// The averages are compared with values worked out here from the decay formula.
constexpr int LONG_WAIT_MS = 20000;

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST(HeartBeatTimer, AlarmBeforeTheWaitIsNotLost) {
    install_alarm_handler();
    heart_beat_flag = 0;
    driver_ualarm(1000, 0);
    // The alarm fires while the driver is busy elsewhere.
    while (!heart_beat_flag) usleep(100);
    clear_poll_set();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_poll_set(LONG_WAIT_MS), 0) << "the wake-up pipe is not a ready network entry";
    EXPECT_LT(seconds_since(start), 1.0);
    // The pipe was emptied: the next wait times out.
    clear_poll_set();
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_poll_set(50), 0);
    // The bound lies 10 ms below the requested 50 ms, which leaves room for timer rounding.
    EXPECT_GE(seconds_since(start), 0.04);
    heart_beat_flag = 0;
}

TEST(HeartBeatTimer, AlarmDuringTheWaitEndsIt) {
    install_alarm_handler();
    heart_beat_flag = 0;
    clear_poll_set();
    driver_ualarm(20000, 0);
    auto start = std::chrono::steady_clock::now();
    wait_poll_set(LONG_WAIT_MS);
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_EQ(heart_beat_flag, 1);
    heart_beat_flag = 0;
}

TEST(HeartBeatTimer, UalarmReturnsWhatWasLeft) {
    install_alarm_handler();
    driver_ualarm(HEARTBEAT_INTERVAL_USEC, 0);
    // Passing 0 disarms the timer and returns the microseconds still to run, so the next call
    // finds nothing left.
    int64_t left = driver_ualarm(0, 0);
    EXPECT_GT(left, HEARTBEAT_INTERVAL_USEC - 500000);
    EXPECT_LE(left, HEARTBEAT_INTERVAL_USEC);
    EXPECT_EQ(driver_ualarm(0, 0), 0) << "disarmed";
}

TEST(HeartBeatTimer, NetworkEntriesAreReportedByTheirIndex) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    clear_poll_set();
    // This is the write end of the pipe, which has nothing to read, so it stays quiet while the
    // read end is ready. The wait returns the number of ready entries, here 1, not an index.
    int quiet = add_poll_fd(fds[1], POLLIN);
    int ready = add_poll_fd(fds[0], POLLIN);
    EXPECT_EQ(wait_poll_set(LONG_WAIT_MS), 1);
    EXPECT_EQ(poll_revents(quiet), 0);
    EXPECT_TRUE(poll_revents(ready) & POLLIN);
    close(fds[0]);
    close(fds[1]);
}

TEST(LoadAverage, DecaysOverNineHundredSeconds) {
    init_load_av();
    current_time = 2000000000;
    update_load_av();
    double start = load_av;
    EXPECT_LT(start, 1e-6) << "the first interval reaches back to time 0";
    for (int i = 0; i < 9; i++) update_load_av();
    EXPECT_EQ(load_av, start) << "counted, not yet averaged";
    current_time += 1;
    update_load_av();
    double c1 = std::exp(-1 / 900.0);
    // The nine calls within the same second and this one make 10 events over 1 second.
    double expect = c1 * start + (1 - c1) * 10;
    EXPECT_NEAR(load_av, expect, 1e-9);
    current_time += 100;
    update_load_av();
    double c100 = std::exp(-100 / 900.0);
    // A single event in 100 seconds is a rate of 0.01.
    expect = c100 * expect + (1 - c100) * 1 / 100.0;
    EXPECT_NEAR(load_av, expect, 1e-9);
    update_compile_av(450);
    current_time += 2;
    update_compile_av(50);
    char text[100];
    snprintf(text, sizeof text, "%.2f cmds/s, %.2f comp lines/s", load_av, compile_av);
    EXPECT_STREQ(query_load_av(), text);
    // The 450 lines were spread over the interval back to time 0 and come to almost nothing. What
    // shows is 50 lines in 2 seconds, a rate of 25, weighted by the decay.
    EXPECT_NEAR(compile_av, (1 - std::exp(-2 / 900.0)) * 25, 1e-6);
}

}  // namespace
