#pragma once

#include <cstdint>

namespace kelvane::dsp {

inline constexpr int16_t kFftForward = 1;   // kernel e^(-i·2πkn/N)
inline constexpr int16_t kFftInverse = -1;  // kernel e^(+i·2πkn/N), result divided by n

// In-place radix-2 complex transform of n points held as separate real and imaginary arrays.
// Refuses (returns false, arrays untouched) when n is not a power of two, direction is neither
// kFftForward nor kFftInverse, or an array is missing. Allocates nothing.
bool Fft(float* re, float* im, int32_t n, int16_t direction);

// Rotates a frame by n/2 (rounded down) toward higher indices: the element at p moves to (p + n/2) mod n.
// For even n this swaps the halves, so applying it twice restores the frame. n < 2 leaves data as is.
void FftShift(float* data, int64_t n);

}  // namespace kelvane::dsp
