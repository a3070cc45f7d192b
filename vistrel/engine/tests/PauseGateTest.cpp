/*
 * Checks that an open gate lets pass() return at once and that a closed gate blocks each caller in
 * pass(), counted by waiting(), until open() lets them all go. The second test polls waiting()
 * through Eventually, so it does not depend on how quickly the threads run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "vistrel/engine/PauseGate.h"

namespace vistrel {
namespace {

// Waits (generously) until `condition` holds; false if it never does.
template <typename Condition>
bool Eventually(Condition condition) {
    // The 30 s limit only ends a hung test; polling every 1 ms keeps a passing test quick.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(PauseGateTest, OpenGatePassesAtOnce) {
    PauseGate gate;
    EXPECT_TRUE(gate.isOpen());
    gate.pass();
    gate.close();
    gate.open();
    gate.pass();
    EXPECT_EQ(gate.waiting(), 0);
}

TEST(PauseGateTest, ClosedGateHoldsEveryWorkerUntilOpened) {
    PauseGate gate;
    gate.close();
    std::atomic<int> passed{0};
    // The comma operator runs ++passed only after pass() returns, so passed counts the workers the
    // gate let through.
    std::thread a([&] { gate.pass(), ++passed; });
    std::thread b([&] { gate.pass(), ++passed; });
    ASSERT_TRUE(Eventually([&] { return gate.waiting() == 2; }));
    EXPECT_EQ(passed.load(), 0);
    gate.open();
    a.join();
    b.join();
    EXPECT_EQ(passed.load(), 2);
    EXPECT_EQ(gate.waiting(), 0);
}

}  // namespace
}  // namespace vistrel
