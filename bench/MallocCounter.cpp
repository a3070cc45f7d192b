/*
 * Replaces the C library's allocation entry points with versions that count each call before
 * handing it to glibc's own `__libc_*` functions. Start clears the count and switches counting on,
 * and Stop switches it off. Count reads the total afterwards. All threads share the flags and the
 * counter.
 */
#include "bench/MallocCounter.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
// These are glibc's internal allocators. Calling them directly keeps the definitions below from
// calling themselves.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
std::atomic<bool> g_on{false};
std::atomic<int64_t> g_count{0};
bool g_trace = false;         // BENCH_MALLOC_TRACE set: where each counted allocation comes from
// Set while a stack is printed, so that allocations made by backtrace inside Note are still
// counted but print no stack of their own.
thread_local bool t_tracing;  // backtrace() may allocate itself

inline void Note() {
    if (!g_on.load(std::memory_order_relaxed)) return;
    g_count.fetch_add(1, std::memory_order_relaxed);
    if (g_trace && !t_tracing) {
        t_tracing = true;
        void* frames[16];
        backtrace_symbols_fd(frames, backtrace(frames, 16), STDERR_FILENO);
        (void)!write(STDERR_FILENO, "--\n", 3);
        t_tracing = false;
    }
}
}  // namespace

namespace bench {
void MallocCounter::Start() {
    // The environment is read again at each Start, so tracing follows the variable as it stands
    // then.
    g_trace = std::getenv("BENCH_MALLOC_TRACE") != nullptr;
    // The count is cleared before counting is switched on, so Count covers only this Start..Stop
    // span.
    g_count.store(0);
    g_on.store(true);
}
void MallocCounter::Stop() {
    g_on.store(false);
}
int64_t MallocCounter::Count() {
    return g_count.load();
}
}  // namespace bench

// The executable's definitions win over the C library's for every shared library too.
extern "C" {
void* malloc(size_t n) {
    Note();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    Note();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    Note();
    return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) {
    Note();
    return __libc_memalign(alignment, n);
}
// Both aligned_alloc and posix_memalign below forward to the memalign entry point.
void* aligned_alloc(size_t alignment, size_t n) {
    Note();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    Note();
    void* p = __libc_memalign(alignment, n);
    // Failure is reported as ENOMEM, and `*out` is left unwritten.
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
