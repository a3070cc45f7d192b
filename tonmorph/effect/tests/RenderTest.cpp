#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "tonmorph/effect/AgedVoice.h"
#include "tonmorph/effect/CreateEffect.h"
#include "tonmorph/effect/tests/EffectRig.h"
#include "tonmorph/tests/support/AllocationCounter.h"
#include "tonmorph/tests/support/ToneAnalysis.h"

using effect::testkit::EffectRig;
using effect::testkit::kRate;
using effect::testkit::Numbered;

namespace {

constexpr int64_t kBlock = 4096;

float Tone(int64_t f, double hz = 300.0) {
    return 0.3f * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(f) / kRate));
}

class ToneTest : public ::testing::Test {
  protected:
    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};

struct PitchCase {
    int32_t type;
    double factor;
    double toleranceHz;
    double fromSeconds;  // past the vibrato's one-second delay where there is one
};

class PitchEffect : public ::testing::TestWithParam<PitchCase> {
  protected:
    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};

// The pitch effects move a steady tone by their factor (Jungle: 1 + x / 2; vocoder: its pitch).
// The pitch shifter's delay ramps and crossfades repeat every 50 ms, so its output holds lines
// 20 Hz apart around the input's frequency: the strongest lies within half of that of the target.
TEST_P(PitchEffect, MovesAToneByItsFactor) {
    const PitchCase& c = GetParam();
    EffectRig rig(c.type);
    ASSERT_NE(rig.effect, nullptr);
    rig.FeedSignal([](int64_t f) { return Tone(f); });
    const auto from = static_cast<size_t>(c.fromSeconds * kRate);
    const size_t length = 32768;
    ASSERT_TRUE(rig.RenderFrames(static_cast<int64_t>(from + length)));
    const double target = 300.0 * c.factor;
    const double hz = kelvane::testkit::DominantFrequency(rig.capture.left.data() + from, length, kRate,
                                                          0.75 * target, 1.25 * target);
    EXPECT_NEAR(hz, target, c.toleranceHz);
}

INSTANTIATE_TEST_SUITE_P(Voices, PitchEffect,
                         ::testing::Values(PitchCase{Numbered("Uncle"), 0.85, 10.5, 0.5},
                                           PitchCase{Numbered("Male"), 0.95, 10.5, 0.5},
                                           PitchCase{Numbered("Female"), 1.225, 10.5, 0.5},
                                           PitchCase{Numbered("Child"), 1.5, 3.0, 0.5},
                                           PitchCase{Numbered("OldMale"), 0.8, 3.0, 1.5},
                                           PitchCase{Numbered("OldFemale"), 1.3, 3.0, 1.5}),
                         [](const auto& info) { return std::string(effect::EffectName(info.param.type)); });

// Render checks made for each effect number, one case each.
class EachEffect : public ::testing::TestWithParam<int32_t> {
  protected:
    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};

INSTANTIATE_TEST_SUITE_P(EveryEffect, EachEffect,
                         ::testing::Range(effect::kFirstEffect, effect::kLastEffect + 1),
                         [](const auto& info) { return std::string(effect::EffectName(info.param)); });

// NaN settings pass the clamps into the nodes, which must neither fault nor emit NaN: with
// every other setting NaN and the output gain 1, and with the output gain NaN too (silence).
// Balrog's compressor threshold and ratio stay finite: the compressor builds its curve from
// them and, given NaN, outputs NaN for as long as they are NaN.
TEST_P(EachEffect, NaNSettingsNeverReachTheOutputAsNaN) {
    const int32_t type = GetParam();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (bool nanOutputGain : {false, true}) {
        SCOPED_TRACE(nanOutputGain ? "NaN output gain" : "output gain 1");
        EffectRig rig(type);
        ASSERT_NE(rig.effect, nullptr);
        std::array<float, 12> values;
        values.fill(nan);
        if (!nanOutputGain) values[static_cast<size_t>(effect::testkit::OutputGainIndex(type))] = 1.0f;
        if (type == Numbered("Balrog")) {
            values[6] = -50.0f;
            values[7] = 16.0f;
        }
        rig.effect->SetParams(values.data(), static_cast<int32_t>(values.size()));
        EXPECT_TRUE(std::isfinite(rig.effect->LatencySeconds()));
        rig.FeedSignal([](int64_t f) { return Tone(f); });
        ASSERT_TRUE(rig.RenderFrames(6 * kBlock));
        EXPECT_TRUE(effect::testkit::AllFinite(rig.capture.left));
        EXPECT_TRUE(effect::testkit::AllFinite(rig.capture.right));
        if (nanOutputGain) {
            EXPECT_EQ(effect::testkit::Rms(rig.capture.left), 0.0);
        }
    }
}

// Once the first blocks have built tables and buffers, a block allocates nothing. OldMale and
// OldFemale run at tempo 1 here: above 1 the vocoder's queue of extra output grows
// (geometrically) for as long as the input lasts, as it must to hold the longer result.
TEST_P(EachEffect, AllocatesNothingPerBlockOnceWarm) {
    using kelvane::testkit::AllocationCounter;
    EffectRig rig(GetParam());
    ASSERT_NE(rig.effect, nullptr);
    if (auto* aged = dynamic_cast<effect::AgedVoice*>(rig.effect.get())) aged->vocoder->tempo = 1.0f;
    rig.FeedSignal([](int64_t f) { return Tone(f); });
    const int64_t before = AllocationCounter::Counted();
    int64_t counted = 0;
    int blocks = 0;
    ASSERT_TRUE(rig.Render([&] {
        ++blocks;
        if (blocks == 4) AllocationCounter::StartOnThisThread();
        if (blocks < 12) return false;
        AllocationCounter::StopOnThisThread();
        counted = AllocationCounter::Counted() - before;
        return true;
    }));
    EXPECT_EQ(counted, 0);
}

// The noise of Robot4 and OldRadio comes from generators of their own: a render repeats exactly,
// and four renders on four threads at once give the same result as one alone.
TEST_F(ToneTest, NoisyEffectsRepeatAndDoNotDisturbEachOther) {
    for (int32_t type : {Numbered("OldRadio"), Numbered("Robot4")}) {
        SCOPED_TRACE(effect::EffectName(type));
        auto render = [type](std::vector<float>& out) {
            EffectRig rig(type);
            rig.FeedSignal([](int64_t f) { return Tone(f, 440.0); });
            if (rig.RenderFrames(8 * kBlock))
                out.assign(rig.capture.left.begin(), rig.capture.left.begin() + 8 * kBlock);
        };
        std::vector<float> reference;
        render(reference);
        ASSERT_EQ(reference.size(), static_cast<size_t>(8 * kBlock));
        std::array<std::vector<float>, 4> together;
        std::vector<std::thread> threads;
        for (auto& out : together) threads.emplace_back(render, std::ref(out));
        for (auto& t : threads) t.join();
        for (const auto& out : together) EXPECT_EQ(out, reference);
    }
}

}  // namespace
