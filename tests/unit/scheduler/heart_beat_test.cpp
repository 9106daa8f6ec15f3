// The heart-beat table: intervals, changes made while a cycle runs, early
// stops, the failure path, listings and the status text.
#include "scheduler/heart_beat.h"

#include <cstdlib>

#include "core/outbuffer.h"
#include "scheduler/ualarm.h"
#include "scheduler_fixture.h"

namespace {

// Runs real heart-beat cycles with a recording callback in place of interpreted code.
// run_heart_beats() hands a beating object to record_beat(), which notes its name in beats and
// then calls during_beat, the hook through which a test changes the table, raises an error or sets
// the alarm flag in mid-cycle. cycles() turns a cycle into one line of names, so order and
// omissions show in a single comparison. The table and its counters are globals, so SetUp() clears
// what a cycle depends on and TearDown() checks that the table is empty again.
std::vector<std::string> beats;
// Optional action run inside a heart beat, with the beating object.
void (*during_beat)(object_t *ob);

void record_beat(object_t *ob) {
    // The name is noted before the hook runs, so an object that removes itself or raises an error
    // still counts as having beaten in this cycle.
    beats.push_back(ob->obname);
    if (during_beat) during_beat(ob);
}

struct HeartBeatTest : SchedulerTest {
    void SetUp() override {
        SchedulerTest::SetUp();
        beats.clear();
        during_beat = nullptr;
        // A set flag ends a cycle early, as the alarm test below relies on, so a test must start
        // with it cleared.
        heart_beat_flag = 0;
        num_hb_calls = 0;
    }
    void TearDown() override {
        // The entries must go before the base class frees the objects, because the table holds no
        // counted reference to them. For an object without a heart beat the call returns 0 and
        // does nothing.
        for (object_t *ob : objects) set_heart_beat(ob, 0);
        EXPECT_EQ(num_hb_objs, 0);
        EXPECT_EQ(num_hb_to_do, 0);
        EXPECT_EQ(heart_beat_index, 0);
        EXPECT_EQ(current_heart_beat, nullptr);
        heart_beat_flag = 0;
        SchedulerTest::TearDown();
    }
    // Runs n cycles; returns the objects that beat, one text per cycle.
    std::vector<std::string> cycles(int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; i++) {
            beats.clear();
            run_heart_beats(record_beat);
            std::string s;
            for (const std::string &b : beats) s += (s.empty() ? "" : " ") + b;
            out.push_back(s);
        }
        return out;
    }
};

using cycle_list = std::vector<std::string>;

TEST_F(HeartBeatTest, IntervalThreeBeatsOnEveryThirdCycle) {
    object_t *a = make_object("a");
    object_t *b = make_object("b");
    EXPECT_EQ(set_heart_beat(a, 3), 1);
    EXPECT_EQ(set_heart_beat(b, 1), 1);
    EXPECT_EQ(query_heart_beat(a), 3);
    // With interval 3, a beats in cycles 3 and 6; b beats in all seven. Within a cycle the names
    // follow the order in which the entries were added.
    EXPECT_EQ(cycles(7), (cycle_list{"b", "b", "a b", "b", "b", "a b", "b"}));
    // The counter goes up once per cycle, not per beat: there were 7 cycles but 9 beats.
    EXPECT_EQ(num_hb_calls, 7);
}

TEST_F(HeartBeatTest, SetHeartBeatArguments) {
    object_t *a = make_object("a");
    object_t *b = make_object("b");
    // The rows run in order and build on each other. The first -5 finds a switched off and returns
    // 1, the second finds it on and returns 0; 65537 is 65536 + 1, which leaves 1.
    struct {
        object_t *ob;
        int n;
        int result;
        int interval;
    } cases[] = {
        {a, 0, 0, 0},       // nothing to switch off
        {a, -5, 1, 1},      // a negative interval switching on counts as 1
        {a, -5, 0, 1},      // and changes nothing once on
        {a, 4, 1, 4},
        {a, 65537, 1, 1},   // the low 16 bits
        {b, 2, 1, 2},
        {a, 0, 1, 0},
        {a, 0, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(set_heart_beat(c.ob, c.n), c.result) << c.ob->obname << " " << c.n;
        EXPECT_EQ(query_heart_beat(c.ob), c.interval) << c.ob->obname << " " << c.n;
        EXPECT_EQ(bool(c.ob->flags & O_HEART_BEAT), c.interval != 0);
    }
    // The last rows left a switched off, so turning it on would return 1 if the flag did not
    // prevent it.
    a->flags |= O_DESTRUCTED;
    EXPECT_EQ(set_heart_beat(a, 1), 0) << "a destructed object gets no heart beat";
}

TEST_F(HeartBeatTest, TurningItselfOffSkipsNoOtherEntry) {
    object_t *a = make_object("a");
    object_t *b = make_object("b");
    object_t *c = make_object("c");
    for (object_t *o : {a, b, c}) set_heart_beat(o, 1);
    // b removes the entry that is beating at this moment. If the entries behind it closed up and
    // the cycle simply stepped on, c would miss the first cycle.
    during_beat = [](object_t *ob) {
        if (!strcmp(ob->obname, "b")) set_heart_beat(ob, 0);
    };
    EXPECT_EQ(cycles(2), (cycle_list{"a b c", "a c"}));
}

TEST_F(HeartBeatTest, DestructingTheNextEntryDuringItsCycle) {
    object_t *a = make_object("a");
    object_t *b = make_object("b");
    object_t *c = make_object("c");
    object_t *d = make_object("d");
    for (object_t *o : {a, b, c, d}) set_heart_beat(o, 1);
    // The hook is a plain function pointer, so its lambda cannot capture; what it needs has to be
    // static.
    static object_t *victim;
    victim = c;
    // Destruction takes the victim out of the table.
    during_beat = [](object_t *ob) {
        if (!strcmp(ob->obname, "b") && victim) {
            set_heart_beat(victim, 0);
            victim = nullptr;
        }
    };
    // c is gone before its turn comes, and d, which followed it, must still beat in the same
    // cycle.
    EXPECT_EQ(cycles(2), (cycle_list{"a b d", "a b d"}));
}

TEST_F(HeartBeatTest, RemovingAnEarlierEntryDuringTheCycle) {
    object_t *a = make_object("a");
    object_t *b = make_object("b");
    object_t *c = make_object("c");
    for (object_t *o : {a, b, c}) set_heart_beat(o, 1);
    static object_t *first;
    first = a;
    during_beat = [](object_t *ob) {
        if (!strcmp(ob->obname, "b")) set_heart_beat(first, 0);
    };
    // a had already beaten when b removed it, so it appears in the first cycle. The removal moves
    // the positions behind it, yet c must beat exactly once.
    EXPECT_EQ(cycles(2), (cycle_list{"a b c", "b c"}));
}

TEST_F(HeartBeatTest, AnEntryAddedDuringTheCycleWaitsForTheNext) {
    object_t *a = make_object("a");
    static object_t *late;
    late = make_object("late");
    set_heart_beat(a, 1);
    // The hook runs in the second cycle too, where late is already on with interval 1, so the
    // repeated call does not disturb its beat.
    during_beat = [](object_t *) { set_heart_beat(late, 1); };
    EXPECT_EQ(cycles(2), (cycle_list{"a", "a late"}));
}

TEST_F(HeartBeatTest, ObjectsWithoutHeartBeatFunctionKeepTheirPlace) {
    object_t *a = make_object("a");
    object_t *quiet = make_object("quiet", false);
    object_t *c = make_object("c");
    for (object_t *o : {a, quiet, c}) set_heart_beat(o, 2);
    // Both visible objects have interval 2, so cycles 1 and 3 are empty. quiet is passed over
    // without an error and without stopping c behind it.
    EXPECT_EQ(cycles(4), (cycle_list{"", "a c", "", "a c"}));
    EXPECT_EQ(query_heart_beat(quiet), 2);
}

TEST_F(HeartBeatTest, CommandGiverIsTheLivingBottomOfTheShadowChain) {
    object_t *base = make_object("base", false);
    object_t *shadow = make_object("shadow");
    object_t *plain = make_object("plain");
    shadow->shadowing = base;
    set_heart_beat(shadow, 1);
    set_heart_beat(plain, 1);
    static std::vector<object_t *> givers;
    givers.clear();
    during_beat = [](object_t *) { givers.push_back(command_giver); };
    cycles(1);
    base->flags |= O_ENABLE_COMMANDS;
    cycles(1);
    plain->flags |= O_ENABLE_COMMANDS;
    cycles(1);
    // Two entries per cycle, shadow first. With no commands enabled both get null; once base is
    // enabled, shadow's beat gets base while plain still gets null; in the third cycle plain gets
    // itself.
    EXPECT_EQ(givers, (std::vector<object_t *>{nullptr, nullptr, base, nullptr, base, plain}));
    EXPECT_EQ(command_giver, nullptr);
    // TearDown() frees base before shadow, so the link is cut first and does not point to a freed
    // object.
    shadow->shadowing = nullptr;
}

TEST_F(HeartBeatTest, CycleStopsWhenTheAlarmFiresAgain) {
    constexpr int N = 1000;
    for (int i = 0; i < N; i++) set_heart_beat(make_object(("o" + std::to_string(i)).c_str()), 1);
    static int calls;
    calls = 0;
    during_beat = [](object_t *) {
        // Sets the flag from inside beat 250, as an alarm arriving in mid-cycle would. The running
        // beat finishes and no further one starts.
        if (++calls == N / 4) heart_beat_flag = 1;
    };
    run_heart_beats(record_beat);
    EXPECT_EQ(calls, N / 4);
    outbuffer_t status;
    outbuf_zero(&status);
    // 250 of 1000 beats give the 25.00 in the text, and "starts" is the number of cycles begun.
    EXPECT_EQ(heart_beat_status(&status, 1), 0);
    EXPECT_STREQ(status.buffer,
              "Heart beat information:\n-----------------------\n"
              "Number of objects with heart beat: 1000, starts: 1\n"
              "Percentage of HB calls completed last time: 25.00\n");
    free(outbuf_take(&status));
    // With 0 as the second argument nothing is added to the buffer, which outbuf_take() has just
    // emptied.
    heart_beat_status(&status, 0);
    EXPECT_EQ(status.used, 0);
    heart_beat_flag = 0;
    during_beat = nullptr;
    run_heart_beats(record_beat);
    EXPECT_FLOAT_EQ(perc_hb_probes, 100.0f);
}

TEST_F(HeartBeatTest, FailingHeartBeatIsSwitchedOffAndTheCycleStateCleared) {
    object_t *a = make_object("a");
    object_t *bad = make_object("bad");
    object_t *c = make_object("c");
    for (object_t *o : {a, bad, c}) set_heart_beat(o, 1);
    // The error path reaches the scheduler through this hook; heart_beat_failed() then switches
    // the failing object off.
    error_hooks.heart_beat_failed = heart_beat_failed;
    during_beat = [](object_t *ob) {
        if (!strcmp(ob->obname, "bad")) error("broken\n");
    };
    error_context_t econ;
    // The context saved here has to be popped again on both paths, because the fixture expects
    // current_error_context to be null at the end.
    ASSERT_TRUE(save_context(&econ));
    testing::internal::CaptureStderr();
    bool raised = false;
    try {
        run_heart_beats(record_beat);
    } catch (const error_exception_t &e) {
        restore_context(&econ);
        raised = true;
        EXPECT_EQ(e.text, "*broken\n");
    }
    pop_context(&econ);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(raised);
    EXPECT_NE(log.find("Heart beat in bad turned off.\n"), std::string::npos) << log;
    // The exception left run_heart_beats() in the middle of its loop, so the failure path has to
    // reset these two.
    EXPECT_EQ(num_hb_to_do, 0);
    EXPECT_EQ(heart_beat_index, 0);
    EXPECT_EQ(query_heart_beat(bad), 0);
    EXPECT_FALSE(bad->flags & O_HEART_BEAT);
    // The hook is still set, but bad no longer beats and so raises nothing. c, which the error had
    // cut off, gets its turn again.
    EXPECT_EQ(cycles(1), (cycle_list{"a c"}));
}

TEST_F(HeartBeatTest, TableGrowsInChunksAndListsInReverse) {
    // One entry more than a chunk holds, so a single chunk is not enough.
    constexpr int N = HEART_BEAT_CHUNK + 1;
    for (int i = 0; i < N; i++) set_heart_beat(make_object(("o" + std::to_string(i)).c_str()), 1);
    EXPECT_EQ(num_hb_objs, N);
    EXPECT_EQ(max_heart_beats % HEART_BEAT_CHUNK, 0);
    EXPECT_GE(max_heart_beats, N);
    array_t *list = get_heart_beats();
    ASSERT_EQ(list->size, N);
    for (int i = 0; i < N; i++) {
        EXPECT_EQ(list->item[i].u.ob, objects[size_t(N - 1 - i)]);
        // One reference from creation and one from the list; the table itself adds none, as the
        // count of 1 after free_array() shows.
        EXPECT_EQ(objects[size_t(i)]->ref, 2u);
    }
    free_array(list);
    EXPECT_EQ(objects[0]->ref, 1u);
}

}  // namespace
