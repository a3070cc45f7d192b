/*
 * Replaces every global operator new and delete in the test executable so that allocations can be
 * counted, and one of them made to fail on purpose. Each new form first passes through
 * CountAndFail and then takes memory from malloc or aligned_alloc, and each delete gives it back
 * with free. Counting is switched on per thread through a thread-local flag, but all counting
 * threads add to one shared atomic total. The failure countdown is thread-local, so arming it on
 * one thread never affects another.
 */
#include "tonmorph/tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#include "tonmorph/node/Buffer.h"

namespace {
thread_local bool counting = false;
std::atomic<int64_t> counted{0};
thread_local int64_t failCountdown = 0;  // 0: never fail; n: the n-th allocation from now fails
thread_local bool failed = false;

void CountBufferGrowth() {
    if (counting) counted.fetch_add(1);
}

// Counts the allocation and tells whether it is the one armed to fail.
bool CountAndFail() {
    if (counting) counted.fetch_add(1);
    // With FailAllocation(3), the first two calls bring the countdown to 2 and then 1; the third
    // brings it to 0 and fails, and later calls leave it at 0.
    if (failCountdown > 0 && --failCountdown == 0) {
        failed = true;
        return true;
    }
    return false;
}

void* Allocate(std::size_t n) {
    if (CountAndFail()) throw std::bad_alloc();
    // Asking for at least one byte keeps a null result from malloc meaning a real failure.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t n) noexcept {
    if (CountAndFail()) return nullptr;
    return std::malloc(n == 0 ? 1 : n);
}

void* AllocateAligned(std::size_t n, std::align_val_t align) {
    if (CountAndFail()) throw std::bad_alloc();
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up: n
    // = 100 with a = 64 gives 163 / 64 * 64 = 128.
    if (void* p = std::aligned_alloc(a, (n + a - 1) / a * a)) return p;
    throw std::bad_alloc();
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
void* operator new(std::size_t n, std::align_val_t align) {
    return AllocateAligned(n, align);
}
void* operator new[](std::size_t n, std::align_val_t align) {
    return AllocateAligned(n, align);
}
// Both malloc and aligned_alloc memory may be released with free, so every delete form does the
// same thing.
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
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace kelvane::testkit {
void AllocationCounter::StartOnThisThread() {
    // Installs the observer each time; CountBufferGrowth adds to the total only while this
    // thread's flag is set.
    kelvane::bufferGrowthObserver.store(CountBufferGrowth);
    counting = true;
}
void AllocationCounter::StopOnThisThread() {
    counting = false;
}
// The total is never reset, so callers subtract a value they read earlier.
int64_t AllocationCounter::Counted() {
    return counted.load();
}

// Also clears the failed flag left by an earlier arming.
void FailAllocation(int64_t n) {
    failCountdown = n;
    failed = false;
}
bool AllocationFailed() {
    return failed;
}
// Leaves the failed flag as it is, so AllocationFailed still reports a failure that has already
// happened.
void StopFailingAllocations() {
    failCountdown = 0;
}
}  // namespace kelvane::testkit
