#pragma once

// Counts every heap allocation of the process (malloc, calloc, realloc, the aligned forms, and so
// operator new and the C libraries' own allocations) while switched on. The counting definitions
// live in MallocCounter.cpp and take the C library's place in the executable that links it, so
// link it only into benchmark programs, never beside a sanitizer. With BENCH_MALLOC_TRACE set in
// the environment, each counted allocation prints its call stack on stderr.

#include <cstdint>

namespace bench {

class MallocCounter {
  public:
    static void Start();
    static void Stop();
    // Allocations counted since the last Start.
    static int64_t Count();
};

}  // namespace bench
