// A recognition library that faults while it is being loaded.
#include <cstdint>

namespace {

volatile uintptr_t nowhere = 16;

__attribute__((constructor)) void FaultOnLoad() {
    *reinterpret_cast<volatile int*>(nowhere) = 1;
}

}  // namespace
