/*
 * Designs and runs the microphone noise filter. DesignNoiseFilter turns a level and a sample rate
 * into normalized edges, an odd tap count and a midpoint cutoff. LowPassFir builds
 * Hamming-windowed sinc coefficients and convolves each input with a ring of past inputs. The ring
 * persists between calls, so consecutive chunks filter as one continuous stream.
 */
#include "vistrel/engine/LowPassFir.h"

#include <algorithm>
#include <cmath>

namespace vistrel {

namespace {
constexpr double kPi = 3.1415926535898;
}

NoiseFilterDesign DesignNoiseFilter(double level, int sampleRate) {
    NoiseFilterDesign design;
    const double r = sampleRate;
    design.lowEdge = 300 / r;
    const double y = level * 4800.0;
    // Example at 48000 Hz, level 0.5: y = 2400, so highEdge = 0.05 and lowEdge = 0.00625. Below
    // 300 the high edge falls back to 2000 Hz.
    design.highEdge = y < 300.0 ? 2000 / r : y / r;
    // Continuing the example: 6.6 / (0.04375 * pi) is about 48.02, so the ceiling is 49, which is
    // already odd. The cutoff is then 0.028125.
    const int taps = static_cast<int>(std::ceil(6.6 / ((design.highEdge - design.lowEdge) * kPi)));
    design.taps = taps % 2 == 1 ? taps : taps + 1;
    design.cutoff = (design.lowEdge + design.highEdge) * 0.5;
    return design;
}

LowPassFir::LowPassFir(int taps, double cutoff) : history_(static_cast<size_t>(std::max(taps, 1)), 0.0) {
    const int n = std::max(taps, 1);
    const int middle = (n - 1) / 2;
    coefficients_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Hamming weights; a single tap gets weight 1 because n - 1 would be zero in the division.
        const double window = n > 1 ? 0.54 - 0.46 * std::cos(2 * kPi * i / (n - 1)) : 1.0;
        double s = cutoff;
        if (i != middle) {
            const double k = (i - middle) * kPi;
            // The centre tap keeps the limit of sin(k * cutoff) / k as k goes to 0, which is the
            // cutoff itself.
            s = std::sin(k * cutoff) / k;
        }
        coefficients_[static_cast<size_t>(i)] = window * s;
    }
}

LowPassFir::LowPassFir(std::vector<double> coefficients)
    : coefficients_(std::move(coefficients)), history_(coefficients_.size(), 0.0) {}

double LowPassFir::filter(double sample) {
    const size_t n = history_.size();
    // Only the coefficient constructor can give an empty ring; it filters every sample to silence.
    if (n == 0) return 0.0;
    history_[next_] = sample;
    // coefficient[k] meets the sample k steps back.
    double sum = 0.0;
    size_t at = next_;
    for (size_t k = 0; k < n; ++k) {
        sum += coefficients_[k] * history_[at];
        at = at == 0 ? n - 1 : at - 1;
    }
    // Advances the ring slot so that the next sample overwrites the oldest one.
    next_ = next_ + 1 == n ? 0 : next_ + 1;
    return sum;
}

void LowPassFir::filter16(int16_t* samples, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        // Scales to about -1..1 for the filter and back to 16-bit magnitude afterwards.
        const double out = filter(samples[i] / 32768.0) * 32768.0;
        // Held at the ends of the range: wrapping would flip a loud sample's sign.
        samples[i] = static_cast<int16_t>(std::clamp(std::trunc(out), -32768.0, 32767.0));
    }
}

}  // namespace vistrel
