/*
 * Drives RecordingClock with an injected 32-bit millisecond source, FakeTime reading fakeNow, so
 * that elapsed() can be checked exactly. The tests show that elapsed() counts from start() and
 * leaves out the time between pause() and resume(). They also show that a resume without a pause
 * and a second pause change nothing, and that the counter wrapping does not disturb the
 * difference. The last test uses the real source and only bounds it.
 */
#include <gtest/gtest.h>

#include "vistrel/engine/RecordingClock.h"

namespace vistrel {
namespace {

// Shared by the fake-clock tests, and each test sets it before constructing and starting its
// clock.
uint32_t fakeNow = 0;
uint32_t FakeTime() {
    return fakeNow;
}

TEST(RecordingClockTest, PausedTimeIsLeftOutOfTheTimestamps) {
    fakeNow = 1000;
    RecordingClock clock(&FakeTime);
    clock.start();
    fakeNow += 2000;
    const int64_t beforePause = clock.elapsed();
    EXPECT_EQ(beforePause, 2000);
    clock.pause();
    fakeNow += 5000;
    clock.resume();
    fakeNow += 33;  // the next grab, one grab interval later
    EXPECT_EQ(clock.elapsed() - beforePause, 33);
}

TEST(RecordingClockTest, ResumeWithoutPauseAndASecondPauseChangeNothing) {
    fakeNow = 50;
    RecordingClock clock(&FakeTime);
    clock.start();
    fakeNow = 150;
    clock.resume();
    EXPECT_EQ(clock.elapsed(), 100);
    clock.pause();
    fakeNow = 250;
    clock.pause();  // the pause began at 150, not 250
    fakeNow = 400;
    clock.resume();
    EXPECT_EQ(clock.elapsed(), 100);
}

TEST(RecordingClockTest, ACounterWrapKeepsTheDifference) {
    fakeNow = 0xFFFFFFFFu - 499;  // 500 ms before the 32-bit counter wraps
    RecordingClock clock(&FakeTime);
    clock.start();
    // Start at 2^32-500, and adding 1500 wraps fakeNow to 1000; unsigned subtraction
    // 1000-(2^32-500) modulo 2^32 gives 1500.
    fakeNow += 1500;  // wrapped
    EXPECT_EQ(clock.elapsed(), 1500);
    clock.pause();
    fakeNow += 700;
    clock.resume();
    EXPECT_EQ(clock.elapsed(), 1500);
}

TEST(RecordingClockTest, TheRealClockStartsAtZeroAndAdvances) {
    RecordingClock clock;
    clock.start();
    const int64_t first = clock.elapsed();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 60'000);
    EXPECT_GE(clock.elapsed(), first);
}

}  // namespace
}  // namespace vistrel
