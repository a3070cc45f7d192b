/*
 * Replaces the global new and delete operators with malloc and free wrappers. While the calling
 * thread's flag is on, each allocation adds one to a count shared by the whole process, so a test
 * can switch counting on for one thread and read the total.
 */
#include "tonmorph/node/tests/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
std::atomic<int64_t> counted{0};

void* Allocate(std::size_t n) {
    if (counting) counted.fetch_add(1);
    // Asking for one byte on a zero-size request keeps a null return from malloc(0) from being
    // taken as failure. A real failure throws bad_alloc, as the throwing form must.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
// The non-throwing forms must come from here too: their memory is freed by the delete below.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (counting) counted.fetch_add(1);
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kelvane::testkit {
void AllocationCounter::StartOnThisThread() { counting = true; }
void AllocationCounter::StopOnThisThread() { counting = false; }
int64_t AllocationCounter::Counted() { return counted.load(); }
}  // namespace kelvane::testkit
