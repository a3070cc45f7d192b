#include "tonmorph/node/tests/AllocationCounter.h"

#include <cstdlib>
#include <new>

#include "tonmorph/node/Buffer.h"

namespace {
thread_local bool counting = false;
std::atomic<int64_t> counted{0};

void CountBufferGrowth() {
    if (counting) counted.fetch_add(1);
}

void* Allocate(std::size_t n) {
    if (counting) counted.fetch_add(1);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kelvane::testkit {
void AllocationCounter::StartOnThisThread() {
    kelvane::bufferGrowthObserver.store(CountBufferGrowth);
    counting = true;
}
void AllocationCounter::StopOnThisThread() { counting = false; }
int64_t AllocationCounter::Counted() { return counted.load(); }
}  // namespace kelvane::testkit
