// ctime, localtime and uptime, in fixed time zones given by POSIX rules.
#include <cstdlib>
#include <ctime>

#include "core/process.h"
#include "efun_run_fixture.h"
#include "interpreter/interpret.h"

namespace {

// Runs the test body with TZ set to `zone`, restoring the old setting.
struct zone_t {
    std::string saved;
    // Tells a TZ that was unset from one set to an empty string, so the destructor can restore
    // either state.
    bool had;
    explicit zone_t(const char *zone) {
        const char *old = getenv("TZ");
        had = old != nullptr;
        // The text is copied because the setenv below may invalidate the pointer from getenv.
        if (had) saved = old;
        setenv("TZ", zone, 1);
        // Makes the C library read the changed TZ.
        tzset();
    }
    ~zone_t() {
        if (had) setenv("TZ", saved.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
};

TEST_F(EfunTest, CtimeHasNoFinalNewline) {
    zone_t utc("UTC0");
    EXPECT_EQ(expr("ctime(0)"), "\"Thu Jan  1 00:00:00 1970\"");
    EXPECT_EQ(expr("ctime(1000000000)"), "\"Sun Sep  9 01:46:40 2001\"");
}

TEST_F(EfunTest, LocaltimeFields) {
    {
        // The block ends this zone's life before the next one is set.
        zone_t utc("UTC0");
        EXPECT_EQ(expr("localtime(0)"), "({ 0, 0, 0, 1, 0, 1970, 4, 0, 0, \"UTC\" })");
    }
    zone_t us("EST5EDT,M3.2.0,M11.1.0");
    // Five hours west of UTC, second 0 falls at 19:00 on 31 December 1969. Months count from 0,
    // and 18000 is 5 * 3600.
    EXPECT_EQ(expr("localtime(0)"), "({ 0, 0, 19, 31, 11, 1969, 3, 364, 18000, \"EST\" })");
    // 180 days in, it is midnight UTC on 30 June, or 20:00 on the 29th in summer time. The offset
    // field stays at the standard 18000.
    EXPECT_EQ(expr("localtime(15552000)"), "({ 0, 0, 20, 29, 5, 1970, 1, 179, 18000, \"EDT\" })")
        << "the zone name follows daylight-saving time";
}

TEST_F(EfunTest, UptimeCountsFromTheStart) {
    // Both clocks are globals, so they are put back for later tests.
    long saved_boot = boot_time, saved_now = current_time;
    boot_time = 1000;
    current_time = 1042;
    EXPECT_EQ(expr("uptime()"), "42");
    boot_time = saved_boot;
    current_time = saved_now;
}

}  // namespace
