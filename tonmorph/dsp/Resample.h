#pragma once

#include <cstdint>

namespace kelvane::dsp {

// Changes the length of a block from srcCount to dstCount samples by linear interpolation between the
// neighbours of each fractional source position f. The floor neighbour is weighted by the fraction of f
// and the ceiling neighbour by the rest; this weighting is part of how the engine sounds and is kept.
// An empty source gives dstCount zeros. Returns the number of samples written (0 for dstCount <= 0).
int64_t Resample(const float* src, float* dst, int64_t srcCount, int64_t dstCount);

}  // namespace kelvane::dsp
