/*
 * Linearly interpolates one block to a new length; a null or empty source yields dstCount zeros,
 * and a null or non-positive destination writes nothing.
 */
#include "tonmorph/dsp/Resample.h"

#include <algorithm>
#include <cmath>

namespace kelvane::dsp {

int64_t Resample(const float* src, float* dst, int64_t srcCount, int64_t dstCount) {
    if (dst == nullptr || dstCount <= 0) return 0;
    if (src == nullptr || srcCount <= 0) {
        std::fill_n(dst, dstCount, 0.0f);
        return dstCount;
    }
    const int64_t last = srcCount - 1;
    const float ratio = static_cast<float>(dstCount) / static_cast<float>(srcCount);
    for (int64_t i = 0; i < dstCount; ++i) {
        // With 4 source and 8 destination samples, i = 3 gives f = 1.5, lo = 1, hi = 2, frac =
        // 0.5.
        const float f = static_cast<float>(i) / ratio;
        const int64_t lo = std::clamp<int64_t>(static_cast<int64_t>(std::floor(f)), 0, last);
        const int64_t hi = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(f)), 0, last);
        const float frac = f - static_cast<float>(lo);
        dst[i] = frac * src[lo] + (1.0f - frac) * src[hi];
    }
    return dstCount;
}

}  // namespace kelvane::dsp
