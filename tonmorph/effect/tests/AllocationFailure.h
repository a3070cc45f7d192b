#pragma once

#include <cstdint>

namespace effect::testkit {

// Makes the n-th operator new from now on this thread throw std::bad_alloc (n >= 1; 0 disarms).
void FailAllocation(int64_t n);
// True once the armed allocation has failed.
bool AllocationFailed();
void StopFailingAllocations();

}  // namespace effect::testkit
