/*
 * Converts host Numbers (doubles) into the integer, float and address values an extension passes
 * to its library, and reads a Number argument out of an argv array. ToInt and ToUint share one
 * template that rounds half up by adding 0.5 and truncating, then clamps to the target type's
 * limits. Each conversion checks for NaN before any cast: the integer and float conversions return
 * the caller's fallback, Thousandths returns 0 and ToAddress returns nullopt.
 */
#include "platform/fre/extension/Conversions.h"

#include <cmath>
#include <limits>

namespace fre::extension {

namespace {

// Rounded as the extension's callers expect, then clamped into [low, high].
template <typename Integer>
Integer Saturated(double number, Integer fallback) {
    // NaN comes first because every comparison with NaN is false, so it would fall through both
    // clamps to the cast.
    if (std::isnan(number)) return fallback;
    // 2.5 becomes 3, while -2.5 gives trunc(-2.0) = -2.
    const double rounded = std::trunc(number + 0.5);
    constexpr double low = static_cast<double>(std::numeric_limits<Integer>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<Integer>::max());
    // For uint32 the low bound is 0, so -3.2 gives rounded -2 and returns 0. Infinities also end
    // at one of these two limits.
    if (rounded <= low) return std::numeric_limits<Integer>::min();
    if (rounded >= high) return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(rounded);
}

}  // namespace

int32_t ToInt(double number, int32_t fallback) {
    return Saturated<int32_t>(number, fallback);
}

uint32_t ToUint(double number, uint32_t fallback) {
    return Saturated<uint32_t>(number, fallback);
}

float ToFloat(double number, float fallback) {
    if (std::isnan(number)) return fallback;
    constexpr double most = std::numeric_limits<float>::max();
    // Finite doubles beyond float's range become infinities. Values inside the range are cast to
    // the nearest float, without rounding to an integer.
    if (number > most) return std::numeric_limits<float>::infinity();
    if (number < -most) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(number);
}

int64_t Thousandths(float value) {
    const double scaled = std::round(static_cast<double>(value) * 1000.0);
    // A NaN float stays NaN after scaling. An infinite float stays infinite, so it reaches the
    // saturating checks below.
    if (std::isnan(scaled)) return 0;
    // 2^63 is exact in a double; anything at or beyond it saturates.
    if (scaled >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    // -2^63 itself converts exactly, so only values below it saturate.
    if (scaled < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(scaled);
}

std::optional<uint64_t> ToAddress(double number) {
    if (std::isnan(number)) return std::nullopt;
    const double rounded = std::trunc(number + 0.5);
    // 2^64 is exact in a double. Rounded values at or past it are rejected rather than clamped;
    // for example, 4096.4 gives 4096.
    if (rounded < 0 || rounded >= 18446744073709551616.0) return std::nullopt;
    return static_cast<uint64_t>(rounded);
}

std::optional<double> NumberAt(uint32_t argc, FREObject argv[], uint32_t index) {
    // An index past argc or a null argv returns before argv is touched. FREGetObjectAsDouble
    // decides what counts as a Number.
    if (index >= argc || argv == nullptr) return std::nullopt;
    double value = 0;
    if (FREGetObjectAsDouble(argv[index], &value) != FRE_OK) return std::nullopt;
    return value;
}

}  // namespace fre::extension
