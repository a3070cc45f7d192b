/*
 * Tests TimerHeap on made-up time points measured from t0. Add takes a start time, an interval, a
 * periodic flag and a callback, and returns an id; RunDue(now) runs what is due and returns how
 * many ran. NextDue gives the earliest due time, and Kill removes a timer by id. The fixture's
 * Record callbacks append names to fired, so each test compares firing order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/TimerHeap.h"

namespace platform::toolkit {
namespace {

using std::chrono::milliseconds;

// The timers run on made-up times: nothing here waits.
class TimerHeapTest : public ::testing::Test {
  protected:
    TimerHeap timers;
    TimePoint t0{};
    std::vector<std::string> fired;
    TimePoint At(int ms) { return t0 + milliseconds(ms); }
    std::function<void()> Record(std::string name) {
        return [this, name] { fired.push_back(name); };
    }
};

TEST_F(TimerHeapTest, FiresInDueOrderTiesInTheOrderSet) {
    timers.Add(t0, milliseconds(30), false, Record("c30"));
    timers.Add(t0, milliseconds(10), false, Record("a10"));
    timers.Add(t0, milliseconds(20), false, Record("b20"));
    // Same due time as a10 but added later, so it fires after it.
    timers.Add(t0, milliseconds(10), false, Record("a10-second"));
    EXPECT_EQ(timers.RunDue(At(9)), 0);
    TimePoint due;
    ASSERT_TRUE(timers.NextDue(&due));
    EXPECT_EQ(due, At(10));
    // Due times equal to now count: the timers due at 10, 10 and 20 all run at 20, giving 3.
    EXPECT_EQ(timers.RunDue(At(20)), 3);
    EXPECT_EQ(fired, (std::vector<std::string>{"a10", "a10-second", "b20"}));
    EXPECT_EQ(timers.RunDue(At(100)), 1);
    EXPECT_EQ(timers.Count(), 0u);  // one-shot timers are gone once fired
    EXPECT_FALSE(timers.NextDue(&due));
}

TEST_F(TimerHeapTest, PeriodicTimerLateBySeveralPeriodsFiresOnceAndRearmsAfterNow) {
    const TimerId id = timers.Add(t0, milliseconds(10), true, Record("tick"));
    EXPECT_EQ(timers.RunDue(At(10)), 1);
    EXPECT_EQ(timers.RunDue(At(55)), 1);  // due at 20, 30, 40, 50: once
    TimePoint due;
    ASSERT_TRUE(timers.NextDue(&due));
    // Rearmed from now, not from the missed slot: 55 + 10 = 65, not 60.
    EXPECT_EQ(due, At(65));
    EXPECT_EQ(timers.RunDue(At(64)), 0);
    EXPECT_EQ(timers.RunDue(At(65)), 1);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_TRUE(timers.Kill(id));
    EXPECT_FALSE(timers.Kill(id));
    EXPECT_EQ(timers.RunDue(At(1000)), 0);
}

TEST_F(TimerHeapTest, CallbacksMayKillTimersTheirOwnIncluded) {
    TimerId self = 0, other = 0;
    self = timers.Add(t0, milliseconds(5), true, [&] {
        fired.push_back("self");
        // Kill from inside a callback succeeds for its own periodic timer, so that timer is not
        // rearmed, and for the other due one-shot before it runs, so this run counts 1.
        EXPECT_TRUE(timers.Kill(self));
        EXPECT_TRUE(timers.Kill(other));
    });
    other = timers.Add(t0, milliseconds(5), false, Record("other"));
    EXPECT_EQ(timers.RunDue(At(5)), 1);
    EXPECT_EQ(timers.RunDue(At(50)), 0);
    EXPECT_EQ(fired, std::vector<std::string>{"self"});
    EXPECT_EQ(timers.Count(), 0u);
}

TEST_F(TimerHeapTest, TimersSetByACallbackWaitForTheNextRun) {
    // A zero interval re-armed inside the run must not keep the run going.
    timers.Add(t0, milliseconds(0), true, Record("zero"));
    timers.Add(t0, milliseconds(0), false,
               [&] { timers.Add(At(0), milliseconds(0), false, Record("late")); });
    // The zero timer and the one-shot run; the rearmed zero timer and late, though already due at
    // 0, wait for the next call.
    EXPECT_EQ(timers.RunDue(At(0)), 2);
    EXPECT_EQ(fired, std::vector<std::string>{"zero"});
    EXPECT_EQ(timers.RunDue(At(0)), 2);
    EXPECT_EQ(fired, (std::vector<std::string>{"zero", "zero", "late"}));
}

TEST_F(TimerHeapTest, KillOfAnUnknownIdIsRefused) {
    EXPECT_FALSE(timers.Kill(0));
    EXPECT_FALSE(timers.Kill(12345));
    const TimerId id = timers.Add(t0, milliseconds(1), false, Record("x"));
    // An issued id is not 0, which matches Kill(0) being refused.
    EXPECT_NE(id, 0u);
    timers.RunDue(At(1));
    // A fired one-shot is gone, so its id is unknown.
    EXPECT_FALSE(timers.Kill(id));
}

}  // namespace
}  // namespace platform::toolkit
