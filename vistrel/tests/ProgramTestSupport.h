#pragma once

// What the tests of the program as a process share: reading its files and waiting for it.

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace vistrel::testing {

inline constexpr auto kLimit =
    std::chrono::seconds(120);  // generous: a broken program fails, never a slow one

inline std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for `done`, checking now and then; false after the limit.
template <typename Condition>
bool WaitFor(Condition done, std::chrono::seconds limit = kLimit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace vistrel::testing
