#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <stdexcept>
#include <thread>

#include "platform/guard/FaultGuard.h"

namespace {

using namespace platform::guard;

// Through volatile values, so that the compiler cannot see the fault coming; not null, which the
// undefined-behaviour sanitizer would stop at before the hardware does.
volatile uintptr_t nowhere = 16;

void Nothing() {}

// The write never happens; the thread sanitizer would still count it as one.
__attribute__((no_sanitize("thread"))) void WriteNowhere() {
    *reinterpret_cast<volatile int*>(nowhere) = 1;
}

TEST(FaultGuardTest, EachKindOfFaultBecomesItsCode) {
    EXPECT_EQ(Guarded([] {}), kNoException);
    EXPECT_EQ(Guarded(WriteNowhere), kAccessViolation);
    EXPECT_EQ(Guarded([] { raise(SIGBUS); }), kAccessViolation);
    EXPECT_EQ(Guarded([] { raise(SIGFPE); }), kIntegerDivideByZero);
    EXPECT_EQ(Guarded([] { raise(SIGILL); }), kIllegalInstruction);
    EXPECT_EQ(Guarded([] { throw std::runtime_error("no"); }), kCppException);
    EXPECT_EQ(static_cast<int32_t>(kAccessViolation), -1073741819);
    // A second fault after one was caught: the signal is not left blocked.
    EXPECT_EQ(Guarded(WriteNowhere), kAccessViolation);
}

TEST(FaultGuardTest, GuardsNestAndBelongToTheirThread) {
    uint32_t inner = kNoException;
    const uint32_t outer = Guarded([&] {
        inner = Guarded(WriteNowhere);
        // Back under the outer guard only.
    });
    EXPECT_EQ(inner, kAccessViolation);
    EXPECT_EQ(outer, kNoException);

    uint32_t codes[4] = {};
    std::thread threads[4];
    for (int i = 0; i < 4; ++i) {
        threads[i] = std::thread([&codes, i] {
            for (int n = 0; n < 50; ++n) codes[i] |= Guarded(i % 2 == 0 ? WriteNowhere : Nothing);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(codes[0], kAccessViolation);
    EXPECT_EQ(codes[1], kNoException);
}

TEST(FaultGuardDeathTest, AFaultOutsideAGuardStillEndsTheProcess) {
    Guarded([] {});  // handlers installed
    // Killed by the signal, or ended by a sanitizer that had the handler before us.
    EXPECT_EXIT(
        WriteNowhere(), [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }, "");
}

}  // namespace
