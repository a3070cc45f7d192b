#pragma once

#include <atomic>
#include <cstdint>

namespace kelvane::testkit {

// The test executables' replacement of operator new (AllocationCounter.cpp): it counts the
// allocations and Buffer growths of threads that opted in, and can make one allocation fail on
// purpose. Every form of new and delete is replaced, so no allocator frees another's memory.
struct AllocationCounter {
    static void StartOnThisThread();
    static void StopOnThisThread();
    static int64_t Counted();
};

// Makes the n-th operator new from now on this thread throw std::bad_alloc (the nothrow forms
// return null instead); n >= 1, 0 disarms.
void FailAllocation(int64_t n);
// True once the armed allocation has failed.
bool AllocationFailed();
void StopFailingAllocations();

}  // namespace kelvane::testkit
