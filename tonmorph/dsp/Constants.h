#pragma once

namespace kelvane::dsp {

// The engine's spectral formulas use these literals, not the full-precision values: the rendered sound
// (and every regression reference) depends on the exact figures.
inline constexpr double kPi = 3.1415926;
inline constexpr double kTwoPi = 6.2831852;

}  // namespace kelvane::dsp
