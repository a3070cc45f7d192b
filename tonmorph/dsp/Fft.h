#pragma once

#include <cstdint>

namespace kelvane::dsp {

inline constexpr int16_t kFftForward = 1;   // kernel e^(-i·2πkn/N)
inline constexpr int16_t kFftInverse = -1;  // kernel e^(+i·2πkn/N), result divided by n

// In-place radix-2 complex transform of n points held as separate real and imaginary arrays.
// Refuses (returns false, arrays untouched) when n is not a power of two, direction is neither
// kFftForward nor kFftInverse, an array is missing, or the tables for n cannot be allocated.
//
// The twiddle and permutation tables of each size are made once, by the first transform of that size
// (or by PrepareFft), and shared by every thread; after that a transform allocates nothing.
bool Fft(float* re, float* im, int32_t n, int16_t direction);

// The transform of n real samples (n a power of two, at least 2), through one complex transform of n/2.
// Forward: re holds the n samples; on return re[0..n/2] and im[0..n/2] hold bins 0 to n/2 (the others
// follow by symmetry: bin n - k is the conjugate of bin k). Inverse: re[0..n/2], im[0..n/2] hold bins 0
// to n/2 of a spectrum with that symmetry (the imaginary parts of bins 0 and n/2 are ignored); on return
// re holds the n real samples, divided by n. `re` must hold n floats, `im` n/2 + 1; past bin n/2 both are
// scratch. Refuses like Fft.
bool FftReal(float* re, float* im, int32_t n, int16_t direction);

// Makes the tables for transforms of n points (complex and real) ahead of use, so that the first
// transform on a render thread does not allocate. False when n is not a power of two or memory ran out.
bool PrepareFft(int32_t n);

// Rotates a frame by n/2 (rounded down) toward higher indices: the element at p moves to (p + n/2) mod n.
// For even n this swaps the halves, so applying it twice restores the frame. n < 2 leaves data as is.
void FftShift(float* data, int64_t n);

}  // namespace kelvane::dsp
