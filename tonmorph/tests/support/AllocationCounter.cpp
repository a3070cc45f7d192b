#include "tonmorph/tests/support/AllocationCounter.h"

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

// Every form is replaced, so that what one form allocates any other form may free
// (all go through malloc and free).
void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (counting) counted.fetch_add(1);
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept {
    return operator new(n, tag);
}
void* operator new(std::size_t n, std::align_val_t align) {
    if (counting) counted.fetch_add(1);
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (n + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t align) {
    return operator new(n, align);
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
