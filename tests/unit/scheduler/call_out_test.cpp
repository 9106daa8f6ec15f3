// The call-out wheel: due times and their order, handles and their limits,
// remaining times, removal, listing, and running with errors and
// destructed objects.
#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <tuple>

#include "core/outbuffer.h"
#include "interpreter/push.h"
#include "scheduler_fixture.h"

namespace {

// What the run callback saw: "object:function" or with arguments
// "object:function(1,2)", in run order, with the second it ran in.
std::vector<std::string> ran;
// Runs parallel to ran: record_run appends to both, so the same index means the same call-out.
// SetUp clears both because globals outlive a single test.
std::vector<long> ran_at;

// Integers and strings are written out and other types become "?", so arguments 1 and "two" give
// "room:args(1,two)". The time noted is the clock, which equals the due second only while the
// clock moves one second at a time.
void record_run(call_t *cop) {
    std::string s = std::string(cop->ob->obname) + ":" + cop->function.name;
    if (cop->args) {
        s += "(";
        for (int i = 0; i < cop->args->size; i++) {
            const svalue_t &v = cop->args->item[i];
            if (i) s += ",";
            s += v.type == T_INT ? std::to_string(v.u.number) : v.type == T_STRING ? v.u.string : "?";
        }
        s += ")";
    }
    ran.push_back(s);
    ran_at.push_back(current_time);
}

struct CallOutTest : SchedulerTest {
    object_t *ob = nullptr;
    void SetUp() override {
        SchedulerTest::SetUp();
        ran.clear();
        ran_at.clear();
        ob = make_object("room");
    }
    // Makes a call-out without arguments and returns its handle.
    int make(object_t *o, const char *fun, int delay) {
        svalue_t f = name_sv(fun);
        return new_call_out(o, &f, delay, 0, nullptr);
    }
    // Advances the clock one second at a time up to `until`, running due
    // call-outs each second as the heart-beat cycle would.
    void run_until(long until, call_out_run_t run = record_run) {
        // Stepping by single seconds lets ran_at show the exact due second. A clock already at or
        // past the target runs nothing.
        while (current_time < until) {
            current_time++;
            run_due_call_outs(run);
        }
    }
};

// Delays of 0 and -5 both count as 1, so the two call-outs share a due second and run in the order
// made.
TEST_F(CallOutTest, DelaysBelowOneRunAfterOneSecond) {
    make(ob, "zero", 0);
    make(ob, "negative", -5);
    EXPECT_EQ(find_call_out(ob, "zero"), 1);
    EXPECT_EQ(find_call_out(ob, "negative"), 1);
    run_due_call_outs(record_run);
    EXPECT_TRUE(ran.empty()) << "nothing is due in the second it was made";
    run_until(TEST_START_TIME + 1);
    EXPECT_EQ(ran, (std::vector<std::string>{"room:zero", "room:negative"}));
}

TEST_F(CallOutTest, EqualDueTimesRunInTheOrderMade) {
    // Same delay in the same second, and a longer delay made first that
    // falls due in the same second as later ones.
    object_t *other = make_object("other");
    make(ob, "a", 5);
    make(other, "b", 5);
    make(ob, "c", 5);
    make(ob, "early", 3);
    // The clock is now at 2, so a delay of 3 makes d due at second 5 together with a, b and c. It
    // runs behind them because it was made last.
    current_time += 2;
    make(ob, "d", 3);
    run_until(TEST_START_TIME + 5);
    EXPECT_EQ(ran, (std::vector<std::string>{"room:early", "room:a", "other:b", "room:c", "room:d"}));
}

TEST_F(CallOutTest, LongDelaySitsInItsSlotUntilTheSecondVisit) {
    make(ob, "long", 1000);
    long due = TEST_START_TIME + 1000;
    ASSERT_NE(call_list[due % CALLOUT_CYCLE_SIZE], nullptr);
    // The delta of the first record in a slot counts the visits until it is due. A delay of 1000
    // is more than one turn but not more than two, hence 2.
    EXPECT_EQ(call_list[due % CALLOUT_CYCLE_SIZE]->delta, 2);
    EXPECT_EQ(find_call_out(ob, "long"), 1000);
    run_until(due - CALLOUT_CYCLE_SIZE);
    EXPECT_TRUE(ran.empty()) << "the first visit of the slot is too early";
    EXPECT_EQ(find_call_out(ob, "long"), CALLOUT_CYCLE_SIZE);
    run_until(due - 1);
    EXPECT_EQ(find_call_out(ob, "long"), 1);
    run_until(due);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran_at[0], due);
}

// A call-out that makes another one a full wheel turn ahead, in its own slot.
object_t *rescheduler;
// Only the first run makes a new call-out; without the size check "again" would keep making
// another one each turn.
void reschedule(call_t *cop) {
    record_run(cop);
    if (ran.size() == 1) {
        svalue_t f = name_sv("again");
        new_call_out(rescheduler, &f, CALLOUT_CYCLE_SIZE, 0, nullptr);
    }
}

// The new call-out lands in the very slot being processed. The visit under way must not count for
// it, or it would run a whole turn early.
TEST_F(CallOutTest, FullTurnMadeWhileItsSlotRunsTakesOneTurn) {
    rescheduler = ob;
    make(ob, "first", 10);
    run_until(TEST_START_TIME + 10, reschedule);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(find_call_out(ob, "again"), CALLOUT_CYCLE_SIZE);
    run_until(TEST_START_TIME + 10 + CALLOUT_CYCLE_SIZE, reschedule);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[1], "room:again");
    EXPECT_EQ(ran_at[1], TEST_START_TIME + 10 + CALLOUT_CYCLE_SIZE);
}

TEST_F(CallOutTest, CatchingUpLateKeepsDueTimes) {
    // The clock jumps ahead of the wheel; a call-out made before the wheel
    // caught up still counts from the clock.
    make(ob, "a", 3);
    current_time += 600;
    // The clock is at 600 while the wheel has not yet processed second 3. So b is due at 604, and
    // a, overdue since second 3, has 3 - 600 = -597 seconds left.
    make(ob, "b", 4);
    EXPECT_EQ(find_call_out(ob, "b"), 4);
    EXPECT_EQ(find_call_out(ob, "a"), 3 - 600);
    // One call works through all the seconds the wheel is behind. It runs a, which is overdue, and
    // must leave b with its 4 seconds.
    run_due_call_outs(record_run);
    EXPECT_EQ(ran, std::vector<std::string>{"room:a"});
    EXPECT_EQ(find_call_out(ob, "b"), 4);
    run_until(current_time + 4);
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(CallOutTest, RemoveGivesRemainingTimeAndTheFunctionNeverRuns) {
    make(ob, "later", 20);
    make(ob, "gone", 7);
    int h = make(ob, "keep", 7);
    current_time += 2;
    run_due_call_outs(record_run);
    // Two of the seven seconds have passed, so 5 are left. "gone" and "keep" share a due second
    // and "gone" comes first in it, so its removal must leave the due time with "keep".
    EXPECT_EQ(remove_call_out(ob, "gone"), 5);
    EXPECT_EQ(remove_call_out(ob, "gone"), -1);
    // Removing one record leaves the due times of the others alone.
    EXPECT_EQ(find_call_out_by_handle(h), 5);
    EXPECT_EQ(find_call_out(ob, "later"), 18);
    EXPECT_EQ(find_call_out(make_object("stranger"), "keep"), -1);
    EXPECT_EQ(find_call_out(ob, "never made"), -1);
    run_until(TEST_START_TIME + 20);
    EXPECT_EQ(ran, (std::vector<std::string>{"room:keep", "room:later"}));
}

TEST_F(CallOutTest, SearchByNameTakesTheLowestSlot) {
    // The call-out due later sits in slot 0, below the slot of the sooner one.
    long base = TEST_START_TIME;
    // The first term leads to the next second that falls in slot 0, and the extra turn makes the
    // call-out due later than the one after 3 seconds.
    int low_delay = int(CALLOUT_CYCLE_SIZE - base % CALLOUT_CYCLE_SIZE) + CALLOUT_CYCLE_SIZE;  // slot 0
    make(ob, "f", 3);
    make(ob, "f", low_delay);
    // Both the search and the removal go by slot and not by due time, so each takes the later
    // call-out first. Only then is the one due in 3 seconds found.
    EXPECT_EQ(find_call_out(ob, "f"), low_delay);
    EXPECT_EQ(remove_call_out(ob, "f"), low_delay);
    EXPECT_EQ(find_call_out(ob, "f"), 3);
}

TEST_F(CallOutTest, HandlesFindTheirOwnRecord) {
    int a = make(ob, "f", 5);
    int b = make(ob, "f", 5);
    EXPECT_GT(a, 0);
    EXPECT_NE(a, b);
    // The remainder of a handle by the cycle size is the slot of its record, so a lookup by handle
    // needs to search only one chain. The rest of the number tells apart records of one slot, such
    // as a and b.
    EXPECT_EQ(a % CALLOUT_CYCLE_SIZE, (TEST_START_TIME + 5) % CALLOUT_CYCLE_SIZE);
    current_time += 1;
    EXPECT_EQ(remove_call_out_by_handle(b), 4);
    EXPECT_EQ(remove_call_out_by_handle(b), -1);
    EXPECT_EQ(find_call_out_by_handle(a), 4);
    run_until(TEST_START_TIME + 5);
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(find_call_out_by_handle(a), -1);
}

TEST_F(CallOutTest, OutOfRangeDelaysAndHandles) {
    int h = make(ob, "far", INT_MAX);
    EXPECT_GT(h, 0);
    int left = find_call_out(ob, "far");
    // For a delay this large the remaining time may come out short of the request, but by less
    // than one turn of the wheel.
    EXPECT_GT(left, INT_MAX - CALLOUT_CYCLE_SIZE);
    EXPECT_EQ(find_call_out_by_handle(h), left);
    // Zero and negative numbers are never handles. INT_MAX can be one, but no record holds it
    // here.
    for (int bad : {0, -1, -513, INT_MIN, INT_MAX})
        EXPECT_EQ(find_call_out_by_handle(bad), -1) << bad;
    EXPECT_EQ(remove_call_out_by_handle(-513), -1);
    EXPECT_EQ(remove_call_out_by_handle(0), -1);
    run_until(TEST_START_TIME + 600);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(remove_call_out_by_handle(h), left - 600);
}

TEST_F(CallOutTest, HandlesWrapWithoutReachingZero) {
    // The counter goes up before it is used, so the next handle gets UNIQUE_MAX. The delay below
    // leads to the last slot, which makes that handle the largest possible, INT_MAX.
    unique = UNIQUE_MAX - 1;
    int last = make(ob, "f", CALLOUT_CYCLE_SIZE - 1 - int(TEST_START_TIME % CALLOUT_CYCLE_SIZE) + CALLOUT_CYCLE_SIZE);
    EXPECT_EQ(int64_t(last), UNIQUE_MAX * CALLOUT_CYCLE_SIZE + CALLOUT_CYCLE_SIZE - 1);
    EXPECT_EQ(last, INT_MAX);
    // This delay leads to slot 0, where a counter of 0 would give handle 0. The counter therefore
    // wraps to 1, and the handle is 1 * CALLOUT_CYCLE_SIZE + 0.
    int wrapped = make(ob, "g", CALLOUT_CYCLE_SIZE - int(TEST_START_TIME % CALLOUT_CYCLE_SIZE));
    EXPECT_EQ(wrapped, CALLOUT_CYCLE_SIZE);
    EXPECT_EQ(find_call_out_by_handle(last), find_call_out(ob, "f"));
    EXPECT_EQ(find_call_out_by_handle(wrapped), find_call_out(ob, "g"));
}

TEST_F(CallOutTest, ArgumentsAreMovedIntoTheRecord) {
    svalue_t f = name_sv("args");
    push_number(1);
    copy_and_push_string("two");
    // The two arguments lie on top of the stack, so sp - 1 points to the first of them.
    new_call_out(ob, &f, 2, 2, sp - 1);
    // The stack pointer is only lowered and the values are not freed, because the record now owns
    // them, including the string.
    sp -= 2;
    run_until(TEST_START_TIME + 2);
    EXPECT_EQ(ran, std::vector<std::string>{"room:args(1,two)"});
}

TEST_F(CallOutTest, CommandGiverIsRememberedWithAReference) {
    object_t *player = make_object("player");
    command_giver = player;
    make(ob, "f", 1);
    // Cleared before the run, so the player seen by the callback can only come from the record.
    command_giver = nullptr;
    EXPECT_EQ(player->ref, 2u);
    object_t *seen = nullptr;
    static object_t **seen_ptr;
    // The pointer is static so that the lambda can reach it without a capture. It is set anew here
    // because seen is a local variable.
    seen_ptr = &seen;
    run_until(TEST_START_TIME + 1, [](call_t *cop) { *seen_ptr = cop->command_giver; });
    EXPECT_EQ(seen, player);
    EXPECT_EQ(player->ref, 1u);
    EXPECT_EQ(command_giver, nullptr) << "the command giver is restored after the run";
}

// Records the run before raising the error, so b still shows up in ran.
void fail_on_b(call_t *cop) {
    record_run(cop);
    if (!strcmp(cop->function.name, "b")) error("b failed\n");
}

TEST_F(CallOutTest, AnErrorStopsOnlyItsOwnCallOut) {
    make(ob, "a", 1);
    make(ob, "b", 1);
    make(ob, "c", 1);
    testing::internal::CaptureStderr();
    run_until(TEST_START_TIME + 1, fail_on_b);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("b failed"), std::string::npos) << log;
    EXPECT_EQ(ran, (std::vector<std::string>{"room:a", "room:b", "room:c"}));
}

TEST_F(CallOutTest, CallOutsOfDestructedObjectsAreDroppedWhenDue) {
    object_t *doomed = make_object("doomed");
    make(doomed, "f", 2);
    make(ob, "g", 2);
    // Only the flag is set, so the record stays in the wheel with its reference. When it falls due
    // it is dropped without reaching the callback, and the count goes from 2 back to 1.
    doomed->flags |= O_DESTRUCTED;
    EXPECT_EQ(doomed->ref, 2u);
    run_until(TEST_START_TIME + 2);
    EXPECT_EQ(ran, std::vector<std::string>{"room:g"});
    EXPECT_EQ(doomed->ref, 1u);
}

TEST_F(CallOutTest, RemoveAllTakesTheObjectsAndTheDestructed) {
    object_t *other = make_object("other");
    object_t *doomed = make_object("doomed");
    make(ob, "a", 3);
    make(other, "b", 3);
    make(doomed, "c", 3);
    make(ob, "d", 700);
    doomed->flags |= O_DESTRUCTED;
    remove_all_call_out(ob);
    EXPECT_EQ(find_call_out(ob, "a"), -1);
    EXPECT_EQ(find_call_out(ob, "d"), -1);
    EXPECT_EQ(find_call_out(other, "b"), 3);
    // Removing the call-outs of ob also clears out the record of the destructed object, which
    // gives back its reference.
    EXPECT_EQ(doomed->ref, 1u);
    run_until(TEST_START_TIME + 3);
    EXPECT_EQ(ran, std::vector<std::string>{"other:b"});
}

TEST_F(CallOutTest, InfoListsLiveCallOutsInWheelOrder) {
    object_t *doomed = make_object("doomed");
    long base = TEST_START_TIME;
    // Seconds until the wheel reaches slot 0. The listing starts there, so "zero" comes before
    // "high" and "high2" although it was made after "high".
    int to_slot0 = int(CALLOUT_CYCLE_SIZE - base % CALLOUT_CYCLE_SIZE);
    make(ob, "high", 1);
    make(ob, "zero", to_slot0);
    make(doomed, "hidden", 1);
    make(ob, "high2", 1);
    doomed->flags |= O_DESTRUCTED;
    array_t *info = get_all_call_outs();
    ASSERT_EQ(info->size, 3);
    const char *names[] = {"zero", "high", "high2"};
    int times[] = {to_slot0, 1, 1};
    for (int i = 0; i < 3; i++) {
        array_t *e = info->item[i].u.arr;
        ASSERT_EQ(e->size, 3);
        EXPECT_EQ(e->item[0].u.ob, ob);
        EXPECT_STREQ(e->item[1].u.string, names[i]);
        EXPECT_EQ(e->item[2].u.number, times[i]);
    }
    free_array(info);
    // One reference from the object's creation and one for each of its three pending call-outs.
    EXPECT_EQ(ob->ref, 4u) << "the listing's references are gone with it";
}

TEST_F(CallOutTest, UsageTexts) {
    make(ob, "a", 1);
    make(ob, "b", 2);
    // Computed from num_call, since records are allocated in chunks and the pool may have grown in
    // earlier tests. A fixed number would depend on the test order.
    int bytes = num_call * int(sizeof(call_t));
    outbuffer_t out;
    outbuf_zero(&out);
    auto text = [&out] { return out.buffer ? std::string(out.buffer, size_t(out.used)) : std::string(); };
    EXPECT_EQ(print_call_out_usage(&out, 1), bytes);
    char expect[200];
    snprintf(expect, sizeof expect,
             "Call out information:\n---------------------\nNumber of allocated call outs: %8d, %8d bytes\n"
             "Current length: 2\n",
             num_call, bytes);
    EXPECT_EQ(text(), expect);
    // Takes the text out of the buffer and frees it, so the next check starts with an empty one.
    // Mode -1 then writes nothing, and mode 0 a single line.
    free(outbuf_take(&out));
    print_call_out_usage(&out, -1);
    EXPECT_EQ(text(), "");
    print_call_out_usage(&out, 0);
    snprintf(expect, sizeof expect, "call out:\t\t\t%8d %8d (current length 2)\n", num_call, bytes);
    EXPECT_EQ(text(), expect);
    remove_all_call_out(ob);
}

// The wheel against a model of it: pending call-outs with their due second
// and the order they were made in. Random makes, removals by handle, by
// name and by object, and runs (whose call-outs themselves remove and make
// others) must keep every remaining time, the run order (by due second,
// then as made) and each due time's link to its last record.
struct model_call_t {
    int handle;
    object_t *ob;
    const char *name;
    long due;
    // Running number that decides the order among call-outs with the same due second.
    long made;
};
std::vector<model_call_t> model;
// The test seeds this with a fixed number, so a failing sequence of steps can be repeated.
std::mt19937 model_random;
std::vector<object_t *> model_objects;
// With just two names, an object often has several pending call-outs of the same name, which tests
// which one a search by name picks.
const char *const MODEL_NAMES[] = {"a", "b"};
// Delays that put many call-outs into few slots, several turns apart.
const int MODEL_DELAYS[] = {1, 2, 3, 2 + CALLOUT_CYCLE_SIZE, 3 + 2 * CALLOUT_CYCLE_SIZE, 700, -4};
long model_made;

// A random number below n.
size_t model_pick(size_t n) { return size_t(model_random() % n); }

void model_make() {
    object_t *o = model_objects[model_pick(model_objects.size())];
    const char *name = MODEL_NAMES[model_pick(2)];
    int delay = MODEL_DELAYS[model_pick(std::size(MODEL_DELAYS))];
    svalue_t f = name_sv(name);
    int h = new_call_out(o, &f, delay, 0, nullptr);
    // Mirrors the rule that delays below one count as one: -4 is due at the next second. The due
    // time counts from the clock even when this is called from a running call-out while the wheel
    // is behind.
    model.push_back({h, o, name, current_time + std::max(delay, 1), model_made++});
}

void model_remove_by_handle() {
    // Also keeps model_pick from dividing by zero.
    if (model.empty()) return;
    size_t i = model_pick(model.size());
    // During a run the clock can be ahead of a pending record, so the expected time may be zero or
    // negative: due at 102 with the clock at 103 gives -1.
    EXPECT_EQ(remove_call_out_by_handle(model[i].handle), model[i].due - current_time);
    model.erase(model.begin() + long(i));
}

// The running record must be the first pending one in due order, due in
// the second being processed; now and then it removes or makes another.
void model_run(call_t *cop) {
    auto first = std::min_element(model.begin(), model.end(), [](const model_call_t &x, const model_call_t &y) {
        return x.due != y.due ? x.due < y.due : x.made < y.made;
    });
    ASSERT_NE(first, model.end());
    EXPECT_EQ(first->handle, cop->handle);
    EXPECT_EQ(first->due, call_out_time);
    // Taken out before the switch, so that a removal by handle cannot pick the record that is
    // running.
    model.erase(first);
    // One run in four on average removes another call-out and one in four makes one, which changes
    // the chains while the wheel is working through them.
    switch (model_pick(4)) {
    case 0: model_remove_by_handle(); break;
    case 1: model_make(); break;
    default: break;
    }
}

// Every due time's first record knows its last one.
void check_due_links() {
    for (call_t *chain : call_list) {
        call_t *first = nullptr, *prev = nullptr;
        for (call_t *c = chain; c; prev = c, c = c->next) {
            // A delta above 0 starts a new due time and 0 shares that of the record before. With
            // deltas 2, 0, 0, 1 the first record must point to the third, and the fourth to
            // itself.
            if (!prev || c->delta > 0) {
                if (first) {
                    ASSERT_EQ(first->due_last, prev);
                }
                first = c;
            }
        }
        // The last due time of a chain has no successor to trigger the check in the loop, so it is
        // checked here.
        if (first) {
            ASSERT_EQ(first->due_last, prev);
        }
    }
}

// Each step draws one action: half of them make a call-out, 22 in 100 remove some, 25 move the
// clock and run, and 3 look up a handle. The model is updated alongside and the links are checked
// after every step.
TEST_F(CallOutTest, TheWheelAgreesWithAModelOfIt) {
    model.clear();
    model_made = 0;
    model_random.seed(27);
    model_objects = {ob, make_object("other"), make_object("third")};
    for (int step = 0; step < 4000; step++) {
        size_t what = model_pick(100);
        if (what < 50) {
            model_make();
        } else if (what < 65) {
            model_remove_by_handle();
        } else if (what < 70) {
            object_t *o = model_objects[model_pick(model_objects.size())];
            const char *name = MODEL_NAMES[model_pick(2)];
            // The first in slot order, then chain order (due second, then as made).
            auto pick = model.end();
            for (auto it = model.begin(); it != model.end(); ++it) {
                if (it->ob != o || strcmp(it->name, name)) continue;
                auto key = [](const model_call_t &m) {
                    // The slot comes before the due second, so a call-out in slot 2 that is two
                    // turns away is taken before one in slot 3 that is due sooner.
                    return std::make_tuple(m.due % CALLOUT_CYCLE_SIZE, m.due, m.made);
                };
                if (pick == model.end() || key(*it) < key(*pick)) pick = it;
            }
            int left = remove_call_out(o, name);
            if (pick == model.end()) {
                EXPECT_EQ(left, -1);
            } else {
                EXPECT_EQ(left, pick->due - current_time);
                model.erase(pick);
            }
        } else if (what < 72) {
            object_t *o = model_objects[model_pick(model_objects.size())];
            remove_all_call_out(o);
            std::erase_if(model, [&](const model_call_t &m) { return m.ob == o; });
        } else if (what < 97) {
            // Moves on by 1 to 3 seconds, so one run often has several due seconds to catch up
            // with, and call-outs made or removed during it meet a wheel that is behind the clock.
            current_time += long(model_pick(3)) + 1;
            run_due_call_outs(model_run);
            for (const model_call_t &m : model) ASSERT_GT(m.due, current_time) << "a due call-out did not run";
        } else if (!model.empty()) {
            const model_call_t &m = model[model_pick(model.size())];
            EXPECT_EQ(find_call_out_by_handle(m.handle), m.due - current_time);
        }
        check_due_links();
        // A failed ASSERT in model_run or check_due_links leaves only that function, so the loop
        // has to stop here itself.
        if (HasFatalFailure()) return;
    }
    // Makes sure the steps did not end with an empty wheel, where the checks would have little to
    // compare.
    EXPECT_GT(model.size(), 0u);
    remove_all_call_out(nullptr);
    for (object_t *o : model_objects) remove_all_call_out(o);
}

TEST_F(CallOutTest, RecordsComeFromPoolsAndAreUsedAgain) {
    // One record more than three chunks hold, so at least four chunks are needed.
    constexpr int MANY = 3 * CALL_OUT_CHUNK + 1;
    for (int i = 0; i < MANY; i++) make(ob, "f", 1 + i % 30);
    EXPECT_GE(num_call, MANY);
    EXPECT_EQ(num_call % CALL_OUT_CHUNK, 0);
    remove_all_call_out(ob);
    // num_call counts allocated records and not pending ones. Making the same number again must
    // therefore leave it unchanged.
    int allocated = num_call;
    for (int i = 0; i < MANY; i++) make(ob, "f", 1);
    EXPECT_EQ(num_call, allocated) << "freed records are used again";
    remove_all_call_out(ob);
}

}  // namespace
