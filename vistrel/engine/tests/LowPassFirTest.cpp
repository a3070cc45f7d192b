#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vistrel/engine/LowPassFir.h"

namespace vistrel {
namespace {

TEST(NoiseFilterDesign, EdgesTapsAndCutoffFollowTheLevelAndRate) {
    const NoiseFilterDesign strong = DesignNoiseFilter(0.4, 48000);
    EXPECT_DOUBLE_EQ(strong.lowEdge, 0.00625);
    EXPECT_DOUBLE_EQ(strong.highEdge, 0.04);
    EXPECT_EQ(strong.taps, 63);
    EXPECT_DOUBLE_EQ(strong.cutoff, 0.023125);

    // 0.05 x 4800 = 240 is below 300: the high edge falls back to 2000 Hz.
    const NoiseFilterDesign weak = DesignNoiseFilter(0.05, 48000);
    EXPECT_DOUBLE_EQ(weak.highEdge, 2000.0 / 48000);
    EXPECT_EQ(weak.taps % 2, 1);
    // An even count is made odd: level 0.4 at 44100 Hz gives ceil(57.9) = 58 → 59.
    EXPECT_EQ(DesignNoiseFilter(0.4, 44100).taps, 59);
}

TEST(LowPassFir, AnImpulseGivesTheCoefficientsBack) {
    LowPassFir fir(63, 0.023125);
    ASSERT_EQ(fir.taps(), 63);
    const std::vector<double>& c = fir.coefficients();
    EXPECT_DOUBLE_EQ(c[31], 0.023125);  // the middle tap: window 1 times the cutoff
    EXPECT_DOUBLE_EQ(c[0], c[62]);      // symmetric
    const double k = -31 * 3.1415926535898;
    EXPECT_NEAR(c[0], 0.08 * std::sin(k * 0.023125) / k, 1e-15);
    for (int i = 0; i < 63; ++i)
        EXPECT_DOUBLE_EQ(fir.filter(i == 0 ? 1.0 : 0.0), c[static_cast<size_t>(i)]) << i;
}

TEST(LowPassFir, OneChunkEqualsTwoHalvesAndLoudOutputIsHeldNotWrapped) {
    std::vector<int16_t> chunk(2048);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] =
            static_cast<int16_t>(12000 * std::sin(0.01 * static_cast<double>(i)) + 3000 * std::sin(1.3 * i));
    std::vector<int16_t> whole = chunk, halves = chunk;
    LowPassFir a(63, 0.023125), b(63, 0.023125);
    a.filter16(whole.data(), 2048);
    b.filter16(halves.data(), 1024);
    b.filter16(halves.data() + 1024, 1024);
    EXPECT_EQ(whole, halves);

    // Taps with a gain of 3 on a loud input: held at the ends of the range.
    LowPassFir loud(std::vector<double>{1.5, 1.5});
    std::vector<int16_t> samples = {30000, 30000, -30000, -30000, 100};
    loud.filter16(samples.data(), static_cast<int64_t>(samples.size()));
    EXPECT_EQ(samples, (std::vector<int16_t>{32767, 32767, 0, -32768, -32768}));
}

TEST(LowPassFir, PassesLowTonesAndRemovesHighOnes) {
    // The filter the "filterWC" 0.4 setting designs at 44100 Hz: 300 Hz stays (its short window
    // passes it at about 0.62), 4 kHz goes.
    const NoiseFilterDesign design = DesignNoiseFilter(0.4, 44100);
    for (const auto& [frequency, lowest, highest] :
         {std::tuple{300.0, 0.55, 0.7}, std::tuple{4000.0, 0.0, 0.02}}) {
        LowPassFir fir(design.taps, design.cutoff);
        double peak = 0;
        for (int i = 0; i < 44100; ++i) {
            const double out = fir.filter(0.5 * std::sin(2 * M_PI * frequency * i / 44100));
            if (i > 1000) peak = std::max(peak, std::abs(out));
        }
        EXPECT_GE(peak / 0.5, lowest) << frequency;
        EXPECT_LE(peak / 0.5, highest) << frequency;
    }
}

}  // namespace
}  // namespace vistrel
