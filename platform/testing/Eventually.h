#pragma once

// Test support: wait for another thread's doing with a generous limit, never a fixed sleep.

#include <chrono>
#include <thread>

namespace platform::testing {

// Polls `condition` every millisecond; false if it does not hold within `limit`.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace platform::testing
