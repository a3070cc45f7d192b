#include "tonmorph/dsp/Fft.h"

#include <cmath>
#include <utility>

namespace kelvane::dsp {

namespace {

bool IsPowerOfTwo(int32_t n) {
    return n > 0 && (n & (n - 1)) == 0;
}

void BitReversePermute(float* re, float* im, int32_t n) {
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
}

}  // namespace

bool Fft(float* re, float* im, int32_t n, int16_t direction) {
    if (re == nullptr || im == nullptr || !IsPowerOfTwo(n)) return false;
    if (direction != kFftForward && direction != kFftInverse) return false;

    const auto stages = static_cast<float>(std::log2(static_cast<double>(n)));
    BitReversePermute(re, im, n);

    // Butterflies and twiddles run in double; only the stored results are narrowed. The twiddle of each
    // stage comes from the previous one by half-angle square roots instead of calls to cos and sin.
    double c1 = -1.0;
    double c2 = 0.0;
    int32_t l2 = 1;
    for (int32_t stage = 0; static_cast<float>(stage) < stages; ++stage) {
        const int32_t l1 = l2;
        l2 = 2 * l1;
        double u1 = 1.0;
        double u2 = 0.0;
        for (int32_t j = 0; j < l1; ++j) {
            for (int32_t i = j; i < n; i += l2) {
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
        if (direction == kFftForward) c2 = -c2;
        c1 = std::sqrt((1.0 + c1) / 2.0);
    }

    if (direction == kFftInverse) {
        const auto scale = static_cast<float>(n);
        for (int32_t i = 0; i < n; ++i) {
            re[i] /= scale;
            im[i] /= scale;
        }
    }
    return true;
}

void FftShift(float* data, int64_t n) {
    if (data == nullptr || n < 2) return;
    const int64_t half = n / 2;
    if (n % 2 == 0) {
        for (int64_t i = 0; i < half; ++i) std::swap(data[i], data[i + half]);
        return;
    }
    // For odd n, n/2 and n are coprime: one cycle of steps by n/2 visits every index. The final extra
    // step swaps two equal values and changes nothing.
    float carry = data[0];
    int64_t p = 0;
    for (int64_t step = 0; step < n + 1; ++step) {
        p = (p + half) % n;
        std::swap(carry, data[p]);
    }
}

}  // namespace kelvane::dsp
