#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/testing/Eventually.h"
#include "vistrel/engine/PauseGate.h"

namespace vistrel {
namespace {

using platform::testing::Eventually;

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
