#pragma once

// How an extension turns host Numbers into its library's arguments. A Number becomes an int by
// adding 0.5 and truncating toward zero (12.5 -> 13, -0.7 -> 0, -30 -> -29); out-of-range values
// saturate and NaN gives the caller's default, so no conversion is undefined.

#include <cstdint>
#include <optional>

#include "platform/fre/fre.h"

namespace fre::extension {

int32_t ToInt(double number, int32_t fallback = 0);
uint32_t ToUint(double number, uint32_t fallback = 0);
float ToFloat(double number, float fallback = 0.0f);
// A float as the several-purpose entry carries it: × 1000, rounded to the nearest integer
// (0.01 travels as 10, not as a truncated 9).
int64_t Thousandths(float value);
// A handle Number: the address it was given as; nullopt for NaN, negatives and values beyond
// 64 bits.
std::optional<uint64_t> ToAddress(double number);

// The Number in argument `index`, or nullopt when it is absent or not a Number.
std::optional<double> NumberAt(uint32_t argc, FREObject argv[], uint32_t index);

}  // namespace fre::extension
