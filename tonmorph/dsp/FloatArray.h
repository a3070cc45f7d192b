#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace kelvane::dsp {

struct FreeDeleter {
    void operator()(float* p) const noexcept { std::free(p); }
};

// Fixed-length frame storage. Allocated with calloc so that running out of memory is a null result
// the caller can report, never an exception crossing the library boundary.
using FloatArray = std::unique_ptr<float[], FreeDeleter>;

// n zeroed floats, or empty when n is not positive, cannot be addressed, or memory ran out.
inline FloatArray AllocateFloats(int64_t n) {
    if (n <= 0 || static_cast<uint64_t>(n) > SIZE_MAX / sizeof(float)) return nullptr;
    return FloatArray(static_cast<float*>(std::calloc(static_cast<size_t>(n), sizeof(float))));
}

}  // namespace kelvane::dsp
