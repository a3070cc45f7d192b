#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

namespace kelvane::dsp::testkit {

// The transform as first written, step by step as the engine describes it: bit reversal with the
// running counter, butterflies and twiddles in double (twiddles by half-angle recurrences), results
// narrowed to float after every stage, the inverse divided by n. The fast transform is held to it.
inline void LiteralFft(float* re, float* im, int32_t n, int16_t direction) {
    const auto stages = static_cast<float>(std::log2(static_cast<double>(n)));
    int32_t j = 0;
    for (int32_t i = 0; i < n - 1; ++i) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        int32_t k = n >> 1;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    double c1 = -1.0;
    double c2 = 0.0;
    int32_t l2 = 1;
    for (int32_t stage = 0; static_cast<float>(stage) < stages; ++stage) {
        const int32_t l1 = l2;
        l2 = 2 * l1;
        double u1 = 1.0;
        double u2 = 0.0;
        for (int32_t b = 0; b < l1; ++b) {
            for (int32_t i = b; i < n; i += l2) {
                const int32_t i1 = i + l1;
                const double t1 = u1 * re[i1] - u2 * im[i1];
                const double t2 = u1 * im[i1] + u2 * re[i1];
                re[i1] = static_cast<float>(re[i] - t1);
                im[i1] = static_cast<float>(im[i] - t2);
                re[i] = static_cast<float>(re[i] + t1);
                im[i] = static_cast<float>(im[i] + t2);
            }
            const double z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        c2 = std::sqrt((1.0 - c1) / 2.0);
        if (direction == 1) c2 = -c2;
        c1 = std::sqrt((1.0 + c1) / 2.0);
    }
    if (direction == -1) {
        const auto scale = static_cast<float>(n);
        for (int32_t i = 0; i < n; ++i) {
            re[i] /= scale;
            im[i] /= scale;
        }
    }
}

}  // namespace kelvane::dsp::testkit
