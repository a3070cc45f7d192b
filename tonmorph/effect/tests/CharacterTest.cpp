// What a listener would notice of some effects, measured: the band a telephone lets through, the
// ring of a cave after the voice stops, the stretch of the aged voices, the music under Balrog
// and UnderWater.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "tonmorph/effect/Balrog.h"
#include "tonmorph/effect/UnderWater.h"
#include "tonmorph/effect/tests/EffectRig.h"
#include "tonmorph/tests/support/ToneAnalysis.h"

using effect::testkit::EffectRig;
using effect::testkit::kRate;
using effect::testkit::Numbered;

namespace {

constexpr double kPi = 3.14159265358979323846;

double Sine(int64_t frame, double hz) {
    return std::sin(2.0 * kPi * hz * static_cast<double>(frame) / kRate);
}

double Db(double ratio) {
    return 20.0 * std::log10(ratio + 1e-12);
}

// RMS of x[from, from + count), clipped to the captured length.
double WindowRms(const std::vector<float>& x, int64_t from, int64_t count) {
    double sum = 0.0;
    int64_t n = 0;
    for (int64_t i = std::max<int64_t>(from, 0); i < from + count && i < static_cast<int64_t>(x.size());
         ++i, ++n)
        sum += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

class CharacterTest : public ::testing::Test {
  protected:
    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};

// Three equal tones, below, inside and above the telephone band: only the middle one is left.
TEST_F(CharacterTest, TelephoneKeeps1kHzAndCuts250HzAnd4500HzBy15dB) {
    EffectRig rig(Numbered("Telephone"));
    ASSERT_NE(rig.effect, nullptr);
    rig.FeedSignal([](int64_t f) {
        return static_cast<float>(0.1 * (Sine(f, 250.0) + Sine(f, 1000.0) + Sine(f, 4500.0)));
    });
    const size_t from = 8192, length = 16384;
    ASSERT_TRUE(rig.RenderFrames(static_cast<int64_t>(from + length)));
    const float* y = rig.capture.left.data() + from;
    auto level = [&](double hz) { return kelvane::testkit::Magnitude(y, length, hz, kRate); };
    const double inside = level(1000.0);
    ASSERT_GT(inside, 0.0);
    EXPECT_LT(Db(level(250.0) / inside), -15.0);
    EXPECT_LT(Db(level(4500.0) / inside), -15.0);
}

// Half a second of noise, then silence: one second after the input stops the cave still rings
// clearly, and more quietly than just after it stopped.
TEST_F(CharacterTest, CaveRingsForMoreThanASecondAfterTheVoiceStops) {
    EffectRig rig(Numbered("Cave"));
    ASSERT_NE(rig.effect, nullptr);
    const int64_t burst = kRate / 2;
    rig.FeedSignal([burst](int64_t f) {
        if (f >= burst) return 0.0f;
        // A cheap, deterministic noise of all frequencies.
        const uint32_t h = static_cast<uint32_t>(f) * 2654435761u;
        return static_cast<float>((h >> 8) & 0xffff) / 65535.0f * 0.6f - 0.3f;
    });
    const int64_t latency = 4096;  // the convolution's one block
    const int64_t window = kRate / 5;
    ASSERT_TRUE(rig.RenderFrames(latency + burst + kRate + 2 * window));
    const std::vector<float>& y = rig.capture.left;
    const double during = WindowRms(y, latency, burst);
    const double soon = WindowRms(y, latency + burst, window);
    const double afterASecond = WindowRms(y, latency + burst + kRate, window);
    ASSERT_GT(during, 0.0);
    EXPECT_GT(Db(afterASecond / during), -40.0) << "the tail has died out";
    EXPECT_LT(afterASecond, soon) << "the tail does not decay";
}

// A one-second tone comes out 1.2 seconds long, after the vibrato's delay.
TEST_F(CharacterTest, AgedVoicesStretchTheirInputByTheirTempo) {
    for (int32_t type : {Numbered("OldMale"), Numbered("OldFemale")}) {
        SCOPED_TRACE(effect::EffectName(type));
        EffectRig rig(type);
        ASSERT_NE(rig.effect, nullptr);
        const float tempo = rig.effect->TempoFactor();
        const float latency = rig.effect->LatencySeconds();
        ASSERT_FLOAT_EQ(tempo, 1.2f);
        rig.FeedSignal([](int64_t f) { return f < kRate ? static_cast<float>(0.3 * Sine(f, 300.0)) : 0.0f; });
        ASSERT_TRUE(rig.RenderFrames(static_cast<int64_t>((latency + tempo + 0.8) * kRate)));
        // Where the output is within 20 dB of its loudest 1024 frames.
        const std::vector<float>& y = rig.capture.left;
        constexpr int64_t kWindow = 1024;
        std::vector<double> levels;
        for (int64_t at = 0; at + kWindow <= static_cast<int64_t>(y.size()); at += kWindow)
            levels.push_back(WindowRms(y, at, kWindow));
        const double peak = *std::max_element(levels.begin(), levels.end());
        ASSERT_GT(peak, 0.01);
        int64_t first = -1, last = -1;
        for (size_t w = 0; w < levels.size(); ++w) {
            if (levels[w] < peak / 10.0) continue;
            if (first < 0) first = static_cast<int64_t>(w);
            last = static_cast<int64_t>(w);
        }
        const double seconds = static_cast<double>((last - first + 1) * kWindow) / kRate;
        EXPECT_NEAR(seconds, 1.2, 0.1);
        // The vibrato holds its delay at its one-second maximum; the latency reported (half the
        // delay setting) is longer, so a render sized by it never cuts the end of the voice.
        const double onset = static_cast<double>(first * kWindow) / kRate;
        EXPECT_GT(onset, 0.95);
        EXPECT_LT(onset, static_cast<double>(latency));
    }
}

// With no voice at all the background music still plays, and it is the music: with the
// background's gain at 0 the output is silent.
TEST_F(CharacterTest, BalrogAndUnderWaterMixInTheirBackgroundMusic) {
    for (int32_t type : {Numbered("Balrog"), Numbered("UnderWater")}) {
        SCOPED_TRACE(effect::EffectName(type));
        for (bool muted : {false, true}) {
            EffectRig rig(type);
            ASSERT_NE(rig.effect, nullptr);
            if (muted) {
                kelvane::node::GainNode* background =
                    type == Numbered("Balrog")
                        ? dynamic_cast<effect::Balrog&>(*rig.effect).background.get()
                        : dynamic_cast<effect::UnderWater&>(*rig.effect).background.get();
                background->gain->defaultValue = 0.0f;
            }
            rig.FeedSignal([](int64_t) { return 0.0f; });
            ASSERT_TRUE(rig.RenderFrames(2 * kRate));
            const double left = WindowRms(rig.capture.left, kRate / 2, kRate);
            const double right = WindowRms(rig.capture.right, kRate / 2, kRate);
            if (muted) {
                EXPECT_LT(left, 1e-4);
            } else {
                EXPECT_GT(left, 0.01);
                EXPECT_GT(right, 0.01);
            }
        }
    }
}

}  // namespace
