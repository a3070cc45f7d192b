#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>

namespace kelvane::testkit {

// Hann-windowed DFT magnitude at one frequency; a phasor recurrence avoids a sin/cos per sample.
inline double Magnitude(const float* samples, size_t count, double hz, double rate) {
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    std::complex<double> phasor = 1.0;
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                 static_cast<double>(count));
        sum += hann * samples[i] * phasor;
        phasor *= step;
    }
    return std::abs(sum);
}

// Strongest frequency in [from, to): a 5 Hz scan, then a 0.1 Hz refinement around the best.
inline double DominantFrequency(const float* samples, size_t count, double rate, double from = 50.0,
                                double to = 2000.0) {
    double best = from;
    double bestMagnitude = -1.0;
    auto scan = [&](double lo, double hi, double step) {
        for (double hz = lo; hz < hi; hz += step) {
            const double magnitude = Magnitude(samples, count, hz, rate);
            if (magnitude > bestMagnitude) {
                bestMagnitude = magnitude;
                best = hz;
            }
        }
    };
    scan(from, to, 5.0);
    scan(best - 5.0, best + 5.0, 0.1);
    return best;
}

}  // namespace kelvane::testkit
