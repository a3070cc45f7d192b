/*
 * Checks the library's transforms against two references: a direct O(n²) DFT in double and the
 * test kit's literal transform. Fft is tested for agreement in both directions, for round trips
 * and impulse spectra, and for refusing bad sizes, directions or null arrays without touching the
 * data. FftReal must match the lower n/2 + 1 bins of the complex transform and invert them back to
 * the samples. FftShift must rotate by n/2 for odd and even lengths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "tonmorph/dsp/Fft.h"
#include "tonmorph/dsp/tests/LiteralFft.h"

namespace kelvane::dsp {
namespace {

// Uniform samples in [-1, 1) from a fixed seed, so every run and every failure sees the same data.
std::vector<float> RandomSamples(int32_t n, uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(static_cast<size_t>(n));
    for (float& s : samples) s = uniform(generator);
    return samples;
}

// Textbook O(n²) transform in double with the full-precision π: the reference for sign, scale and order.
std::vector<std::complex<double>> DirectDft(const std::vector<float>& re, const std::vector<float>& im,
                                            int direction) {
    const size_t n = re.size();
    std::vector<std::complex<double>> out(n);
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0.0;
        for (size_t t = 0; t < n; ++t) {
            // k·t is reduced mod n before the double conversion, so the angle stays within one
            // turn; direction supplies the exponent's sign, negative forward.
            const double angle =
                -direction * 2.0 * std::numbers::pi * static_cast<double>(k * t % n) / static_cast<double>(n);
            sum += std::complex<double>(re[t], im[t]) * std::polar(1.0, angle);
        }
        // Only the inverse is divided by n, the scaling the engine's Fft is expected to apply.
        out[k] = direction == kFftInverse ? sum / static_cast<double>(n) : sum;
    }
    return out;
}

TEST(Fft, AgreesWithADirectDftInBothDirections) {
    // Size 1 is included: its transform is the identity in both directions, and its tolerance is
    // 2e-7 since log2(1) is 0.
    for (const int32_t n : {1, 2, 4, 8, 32, 256, 1024}) {
        for (const int16_t direction : {kFftForward, kFftInverse}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " direction " << direction);
            std::vector<float> re = RandomSamples(n, 7u + static_cast<uint32_t>(n));
            std::vector<float> im = RandomSamples(n, 11u + static_cast<uint32_t>(n));
            const auto expected = DirectDft(re, im, direction);
            ASSERT_TRUE(Fft(re.data(), im.data(), n, direction));

            // Float storage after each stage: the error grows with log2(n) and the output's magnitude,
            // about sqrt(n) forward and 1/sqrt(n) inverse for unit-scale random input.
            const double scale = direction == kFftForward ? std::sqrt(n) : 1.0 / std::sqrt(n);
            // For n = 1024 forward: 2e-7 · (10 + 1) · 32 ≈ 7.0e-5; inverse: 2e-7 · 11 / 32 ≈
            // 6.9e-8.
            const double tolerance = 2e-7 * (std::log2(n) + 1.0) * scale;
            for (int32_t k = 0; k < n; ++k) {
                ASSERT_NEAR(re[k], expected[k].real(), tolerance) << "bin " << k;
                ASSERT_NEAR(im[k], expected[k].imag(), tolerance) << "bin " << k;
            }
        }
    }
}

// Root of the summed squared difference over the summed squared reference.
double RelativeRms(const std::vector<float>& re, const std::vector<float>& im,
                   const std::vector<float>& refRe, const std::vector<float>& refIm, size_t count) {
    double difference = 0.0;
    double power = 0.0;
    // A relative measure keeps one bound, 1e-6, meaningful from 2 to 2^18 points, whose output
    // magnitudes differ by orders of magnitude.
    for (size_t k = 0; k < count; ++k) {
        const double dr = static_cast<double>(re[k]) - refRe[k];
        const double di = static_cast<double>(im[k]) - refIm[k];
        difference += dr * dr + di * di;
        power += static_cast<double>(refRe[k]) * refRe[k] + static_cast<double>(refIm[k]) * refIm[k];
    }
    return std::sqrt(difference / power);
}

TEST(Fft, AgreesWithTheLiteralTransformAtEverySize) {
    // Every power of two from 2 to 2^18, eighteen sizes, each in both directions.
    for (int32_t n = 2; n <= (1 << 18); n *= 2) {
        for (const int16_t direction : {kFftForward, kFftInverse}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " direction " << direction);
            const std::vector<float> re0 = RandomSamples(n, 21u + static_cast<uint32_t>(n));
            const std::vector<float> im0 = RandomSamples(n, 22u + static_cast<uint32_t>(n));
            std::vector<float> refRe = re0, refIm = im0, re = re0, im = im0;
            testkit::LiteralFft(refRe.data(), refIm.data(), n, direction);
            ASSERT_TRUE(Fft(re.data(), im.data(), n, direction));
            EXPECT_LT(RelativeRms(re, im, refRe, refIm, static_cast<size_t>(n)), 1e-6);
        }
    }
}

// The real path gives the lower half of the complex transform of the same samples, and its inverse
// takes such a half spectrum back to those samples.
TEST(FftReal, AgreesWithTheComplexTransformOfARealSignalBothWays) {
    for (int32_t n = 2; n <= (1 << 18); n *= 2) {
        SCOPED_TRACE(testing::Message() << "n " << n);
        const std::vector<float> x = RandomSamples(n, 31u + static_cast<uint32_t>(n));
        std::vector<float> refRe = x, refIm(static_cast<size_t>(n), 0.0f);
        testkit::LiteralFft(refRe.data(), refIm.data(), n, kFftForward);

        // im is sized n/2 + 1, the bins 0 to n/2 compared below, while re keeps n entries for the
        // later inverse.
        std::vector<float> re = x, im(static_cast<size_t>(n / 2 + 1), 0.0f);
        ASSERT_TRUE(FftReal(re.data(), im.data(), n, kFftForward));
        EXPECT_LT(RelativeRms(re, im, refRe, refIm, static_cast<size_t>(n / 2 + 1)), 1e-6);
        // For real input, bins 0 and n/2 are real, and the real path must give their imaginary
        // parts as exact zeros.
        EXPECT_EQ(im[0], 0.0f);
        EXPECT_EQ(im[static_cast<size_t>(n / 2)], 0.0f);

        // The inverse runs on the half spectrum left in place; passing zeros as both imaginary
        // arrays compares only the real samples with x.
        ASSERT_TRUE(FftReal(re.data(), im.data(), n, kFftInverse));
        const std::vector<float> zeros(static_cast<size_t>(n), 0.0f);
        EXPECT_LT(RelativeRms(re, zeros, x, zeros, static_cast<size_t>(n)), 1e-6);
    }
    std::vector<float> re(4, 1.0f), im(3, 0.0f);
    // Refusals: size 1, a non-power-of-two size, a null imaginary array and direction 0;
    // PrepareFft accepts 4096 and refuses 3.
    EXPECT_FALSE(FftReal(re.data(), im.data(), 1, kFftForward));
    EXPECT_FALSE(FftReal(re.data(), im.data(), 6, kFftForward));
    EXPECT_FALSE(FftReal(re.data(), nullptr, 4, kFftForward));
    EXPECT_FALSE(FftReal(re.data(), im.data(), 4, 0));
    EXPECT_TRUE(PrepareFft(1 << 12));
    EXPECT_FALSE(PrepareFft(3));
}

// A forward then inverse pass must return each input sample within 2e-6, up to 2^18 points.
TEST(Fft, InverseOfForwardReturnsTheInput) {
    for (const int32_t n : {2, 16, 4096, 1 << 18}) {
        SCOPED_TRACE(testing::Message() << "n " << n);
        const std::vector<float> re0 = RandomSamples(n, 3u);
        const std::vector<float> im0 = RandomSamples(n, 5u);
        std::vector<float> re = re0;
        std::vector<float> im = im0;
        ASSERT_TRUE(Fft(re.data(), im.data(), n, kFftForward));
        ASSERT_TRUE(Fft(re.data(), im.data(), n, kFftInverse));
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_NEAR(re[i], re0[i], 2e-6f) << i;
            ASSERT_NEAR(im[i], im0[i], 2e-6f) << i;
        }
    }
}

TEST(Fft, ImpulsesTransformToFlatAndRotatingSpectra) {
    constexpr int32_t n = 16;
    std::vector<float> re(n, 0.0f), im(n, 0.0f);
    // A unit impulse at sample 0 has every bin exactly 1 + 0i, checked with exact equality.
    re[0] = 1.0f;
    ASSERT_TRUE(Fft(re.data(), im.data(), n, kFftForward));
    for (int32_t k = 0; k < n; ++k) {
        EXPECT_EQ(re[k], 1.0f) << k;
        EXPECT_EQ(im[k], 0.0f) << k;
    }

    // A delay of one sample turns each bin by -2πk/n forward and +2πk/n inverse (scaled by 1/n).
    for (const int16_t direction : {kFftForward, kFftInverse}) {
        std::fill(re.begin(), re.end(), 0.0f);
        std::fill(im.begin(), im.end(), 0.0f);
        re[1] = 1.0f;
        ASSERT_TRUE(Fft(re.data(), im.data(), n, direction));
        // With n = 16 the inverse puts bin 4 at angle π/2: re ≈ 0 and im ≈ 1/16 = 0.0625.
        const double gain = direction == kFftForward ? 1.0 : 1.0 / n;
        for (int32_t k = 0; k < n; ++k) {
            const double angle = -direction * 2.0 * std::numbers::pi * k / n;
            EXPECT_NEAR(re[k], gain * std::cos(angle), 1e-6) << direction << " bin " << k;
            EXPECT_NEAR(im[k], gain * std::sin(angle), 1e-6) << direction << " bin " << k;
        }
    }
}

TEST(Fft, RefusesWhatItCannotTransformAndLeavesTheDataAlone) {
    struct Case {
        int32_t n;
        int16_t direction;
    };
    const std::vector<float> original = RandomSamples(8, 1u);
    // Sizes 0, -8, 3, 6 and 7 and directions 0 and 2 are refused, and each array must come back
    // unchanged.
    for (const Case c :
         {Case{0, 1}, Case{-8, 1}, Case{3, 1}, Case{6, -1}, Case{7, 1}, Case{8, 0}, Case{8, 2}}) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " direction " << c.direction);
        std::vector<float> re = original;
        std::vector<float> im = original;
        EXPECT_FALSE(Fft(re.data(), im.data(), c.n, c.direction));
        EXPECT_EQ(re, original);
        EXPECT_EQ(im, original);
    }
    float one = 1.0f;
    // Null arrays are refused even at size 1.
    EXPECT_FALSE(Fft(nullptr, &one, 1, kFftForward));
    EXPECT_FALSE(Fft(&one, nullptr, 1, kFftForward));
}

TEST(FftShift, MovesEveryElementHalfTheLengthUpForOddAndEvenSizes) {
    for (const int64_t n : {1, 2, 3, 4, 5, 8, 9, 15, 16}) {
        SCOPED_TRACE(testing::Message() << "n " << n);
        std::vector<float> data(static_cast<size_t>(n));
        for (int64_t p = 0; p < n; ++p) data[p] = static_cast<float>(p);
        FftShift(data.data(), n);
        // Element p must land at (p + n/2) % n: for n = 5, element 0 at index 2 and element 3 at
        // index 0.
        for (int64_t p = 0; p < n; ++p) EXPECT_EQ(data[(p + n / 2) % n], static_cast<float>(p)) << p;
    }
    FftShift(nullptr, 0);  // an empty frame is left alone
}

}  // namespace
}  // namespace kelvane::dsp
