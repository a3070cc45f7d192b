#pragma once

#include <atomic>
#include <cstdint>

namespace kelvane::testkit {

// Counts operator new calls and Buffer growths made by threads that opted in (the
// counting operator new lives in AllocationCounter.cpp of the test executable).
struct AllocationCounter {
    static void StartOnThisThread();
    static void StopOnThisThread();
    static int64_t Counted();
};

}  // namespace kelvane::testkit
