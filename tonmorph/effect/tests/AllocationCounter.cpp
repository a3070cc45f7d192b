// This executable's replacement of operator new: it counts allocations for the engine's
// allocation checks (the interface of AllocationCounter.h) and can make one fail on purpose
// (AllocationFailure.h). Every form of new and delete is replaced, the nothrow ones too, so
// that no allocation made by one allocator is freed by another.
#include "tonmorph/tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#include "tonmorph/effect/tests/AllocationFailure.h"
#include "tonmorph/node/Buffer.h"

namespace {
thread_local bool counting = false;
std::atomic<int64_t> counted{0};
thread_local int64_t failCountdown = 0;  // 0: never fail; n: the n-th allocation from now fails
thread_local bool failed = false;

void CountBufferGrowth() {
    if (counting) counted.fetch_add(1);
}

void* Allocate(std::size_t n) {
    if (counting) counted.fetch_add(1);
    if (failCountdown > 0) {
        if (--failCountdown == 0) {
            failed = true;
            throw std::bad_alloc();
        }
    }
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t n) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
}  // namespace

void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return AllocateOrNull(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return AllocateOrNull(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace kelvane::testkit {
void AllocationCounter::StartOnThisThread() {
    kelvane::bufferGrowthObserver.store(CountBufferGrowth);
    counting = true;
}
void AllocationCounter::StopOnThisThread() {
    counting = false;
}
int64_t AllocationCounter::Counted() {
    return counted.load();
}
}  // namespace kelvane::testkit

namespace effect::testkit {
void FailAllocation(int64_t n) {
    failCountdown = n;
    failed = false;
}
bool AllocationFailed() {
    return failed;
}
void StopFailingAllocations() {
    failCountdown = 0;
}
}  // namespace effect::testkit
