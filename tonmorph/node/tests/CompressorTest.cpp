/*
 * Tests DynamicsCompressorNode fed by a SignalSource through a PulledGraph. The cases cover the
 * latency the pre-delay ring adds and the delayed dry path at effect blend 0. They also cover the
 * level a steady sine settles at and restarting the ring when the pre-delay changes. Further cases
 * check skipping silent input with state untouched, recovery from non-finite samples, and
 * pass-through for blocks of 16 frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tonmorph/node/DynamicsCompressorNode.h"
#include "tonmorph/node/tests/PulledGraph.h"
#include "tonmorph/node/tests/TestNodes.h"

using namespace kelvane::node;
using kelvane::node::testkit::PulledGraph;
using kelvane::node::testkit::SignalSource;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Deterministic sawtooth-like signal in [-1, 1]: (n·37) % 2001 spans 0..2000, shifted by 1000 and
// scaled by 1/1000; Signal(0) is -1.
float Signal(int64_t n) {
    return static_cast<float>((n * 37) % 2001 - 1000) / 1000.0f;
}

struct CompressorRig {
    PulledGraph graph;
    SignalSource source;
    DynamicsCompressorNode compressor;

    explicit CompressorRig(std::function<float(int64_t)> input, int32_t rate = 44100, int64_t block = 4096)
        : graph(rate, block), source(&graph.context, std::move(input)), compressor(&graph.context) {
        graph.Connect(&source, &compressor);
        graph.ConnectToOutput(&compressor);
    }
};

struct LatencyCase {
    int32_t rate;
    int64_t block;
    float preDelay;
    int64_t latency;
};

TEST(CompressorTest, ImpulseComesOutAfterThePreDelay) {
    constexpr int64_t kImpulse = 100;
    // Expected latency is the pre-delay in whole frames, rounded down: 0.006 s is 264.6 frames at
    // 44100 Hz (264) and 288 at 48000 Hz. 0.5 s is held to 1023 frames, and negative or NaN
    // pre-delay gives none.
    for (const LatencyCase c : {LatencyCase{44100, 4096, 0.006f, 264}, LatencyCase{48000, 4096, 0.006f, 288},
                                LatencyCase{44100, 4096, 0.5f, 1023}, LatencyCase{44100, 4096, 0.0f, 0},
                                LatencyCase{44100, 256, 0.006f, 264},  // blocks shorter than the ring
                                LatencyCase{44100, 4096, -0.01f, 0}, LatencyCase{44100, 4096, kNaN, 0}}) {
        CompressorRig rig([](int64_t n) { return n == kImpulse ? 1.0f : 0.0f; }, c.rate, c.block);
        rig.compressor.preDelay = c.preDelay;
        ASSERT_EQ(rig.graph.Prepare(), 0);
        // 8192 frames in every case, as 2 blocks of 4096 or 32 of 256; every frame but the delayed
        // impulse must be exactly zero, so nothing is smeared or doubled.
        const std::vector<float> out = rig.graph.Record(rig.compressor, static_cast<int>(8192 / c.block));
        for (int64_t n = 0; n < static_cast<int64_t>(out.size()); ++n) {
            if (n == kImpulse + c.latency) {
                ASSERT_GT(out[n], 0.0f) << c.rate << " Hz, pre-delay " << c.preDelay;
            } else {
                ASSERT_EQ(out[n], 0.0f) << c.rate << " Hz, pre-delay " << c.preDelay << ", frame " << n;
            }
        }
    }
}

TEST(CompressorTest, NoEffectBlendOutputsTheDelayedInputUnchanged) {
    CompressorRig rig(Signal);
    rig.compressor.effectBlend = 0.0f;
    ASSERT_EQ(rig.graph.Prepare(), 0);
    for (int64_t block = 0; block < 3; ++block) {
        rig.graph.PullBlock();
        for (int ch = 0; ch < 2; ++ch) {
            const float* out = rig.compressor.outputBus->Samples(ch);
            for (int64_t i = 0; i < 4096; ++i) {
                const int64_t n = block * 4096 + i;
                // With the default pre-delay both channels must carry the input delayed 264
                // frames, bit for bit.
                ASSERT_EQ(out[i], n < 264 ? 0.0f : Signal(n - 264)) << "channel " << ch << " frame " << n;
            }
        }
    }
}

struct LevelCase {
    double inputDbfs;
    double toleranceDb;
};

// Within the knee the static curve is flat: every level from the threshold (-24 dB) to
// the end of the knee comes out at C = t + (1 - e^(-k·t)) / k (t the linear threshold,
// k = 0.1 from the knee search) times the make-up gain (1 / C)^0.6. Below the threshold
// only the make-up gain applies.
TEST(CompressorTest, SteadySineSettlesAtTheLevelOfTheStaticCurve) {
    // t ≈ 0.0631 for -24 dB. The -30 dBFS sine (amplitude ≈ 0.0316) lies below t and expects
    // makeup·amplitude, while -6 and -12 dBFS expect makeup·kneeLevel.
    const double t = std::pow(10.0, -24.0 / 20.0);
    const double kneeLevel = t + (1.0 - std::exp(-0.1 * t)) / 0.1;
    const double makeup = std::pow(1.0 / kneeLevel, 0.6);
    // The detector recovers a little between the sine's peaks, so the envelope settles
    // slightly above the attenuation at the peak: a few tenths of a dB.
    for (const LevelCase c : {LevelCase{-6.0, 0.3}, LevelCase{-12.0, 0.3}, LevelCase{-30.0, 0.01}}) {
        const double amplitude = std::pow(10.0, c.inputDbfs / 20.0);
        const double w = 2.0 * M_PI * 1000.0 / 44100.0;
        CompressorRig rig([=](int64_t n) { return static_cast<float>(amplitude * std::sin(w * n)); });
        ASSERT_EQ(rig.graph.Prepare(), 0);
        const std::vector<float> out = rig.graph.Record(rig.compressor, 30);
        float peak = 0.0f;
        // Peak over the last second of 30 blocks (about 2.8 s), after the envelope has settled.
        for (size_t n = out.size() - 44100; n < out.size(); ++n) peak = std::max(peak, std::fabs(out[n]));
        const double expected = amplitude < t ? makeup * amplitude : makeup * kneeLevel;
        EXPECT_NEAR(20.0 * std::log10(peak), 20.0 * std::log10(expected), c.toleranceDb)
            << c.inputDbfs << " dBFS";
    }
}

TEST(CompressorTest, ChangingThePreDelayClearsTheRingAndRestartsIt) {
    CompressorRig rig(Signal);
    rig.compressor.effectBlend = 0.0f;
    ASSERT_EQ(rig.graph.Prepare(), 0);
    rig.graph.PullBlock();
    rig.graph.PullBlock();
    // 0.001 s at 44100 Hz is 44.1 frames; the output delays by 44 whole frames and the stored
    // value keeps the fraction.
    rig.compressor.preDelay = 0.001f;  // 44.1 frames
    const std::vector<float> out = rig.graph.Record(rig.compressor, 1);
    for (int64_t i = 0; i < 4096; ++i) {
        // Nothing written before the change comes out: the ring restarts empty.
        ASSERT_EQ(out[i], i < 44 ? 0.0f : Signal(8192 + i - 44)) << i;
    }
    EXPECT_FLOAT_EQ(rig.compressor.lastPreDelayFrames, 44.1f);
    EXPECT_EQ(rig.compressor.readIndex, 0);
    EXPECT_EQ(rig.compressor.writeIndex, 44);
}

TEST(CompressorTest, SilentInputSkipsTheNodeAndLeavesItsStateAlone) {
    CompressorRig rig(Signal);
    ASSERT_EQ(rig.graph.Prepare(), 0);
    for (int b = 0; b < 3; ++b) rig.graph.PullBlock();
    const DynamicsCompressorNode& c = rig.compressor;
    const auto state = [&c] {
        return std::vector<double>{c.detectorAverage, c.compressorGain, c.maxAttackDiffDb,
                                   static_cast<double>(c.readIndex), static_cast<double>(c.writeIndex)};
    };
    const std::vector<double> before = state();
    ASSERT_NE(before[0], 0.0);
    // With the source silent the compressor's output bus must be marked silent. Detector, gain and
    // ring indices must equal the snapshot taken after three blocks of signal.
    rig.source.enabled = false;  // its output stays silent
    for (int b = 0; b < 3; ++b) {
        rig.graph.PullBlock();
        EXPECT_TRUE(c.outputBus->silent);
        EXPECT_EQ(c.outputBus->Samples(0)[100], 0.0f);
    }
    EXPECT_EQ(state(), before);
}

TEST(CompressorTest, NonFiniteInputDoesNotLeaveTheDetectorOrGainBroken) {
    for (const float bad : {kNaN, kInf, -kInf}) {
        // The bad sample arrives at frame 1000 of the first block; two more blocks follow before
        // the recorded one, which must be finite-state and bounded by 4.
        CompressorRig rig([bad](int64_t n) { return n == 1000 ? bad : 0.5f * Signal(n); });
        ASSERT_EQ(rig.graph.Prepare(), 0);
        for (int b = 0; b < 2; ++b) rig.graph.PullBlock();
        const std::vector<float> out = rig.graph.Record(rig.compressor, 1);
        EXPECT_TRUE(std::isfinite(rig.compressor.detectorAverage)) << bad;
        EXPECT_TRUE(std::isfinite(rig.compressor.compressorGain)) << bad;
        for (int64_t i = 0; i < 4096; ++i) ASSERT_LE(std::fabs(out[i]), 4.0f) << bad << " frame " << i;
    }
}

TEST(CompressorTest, BlockShorterThanADivisionKeepsTheCopyOfItsInput) {
    CompressorRig rig(Signal, 44100, 16);
    ASSERT_EQ(rig.graph.Prepare(), 0);
    const std::vector<float> out = rig.graph.Record(rig.compressor, 4);
    // With 16-frame blocks the output equals the input with no delay, and readIndex and
    // detectorAverage stay at zero.
    for (int64_t n = 0; n < static_cast<int64_t>(out.size()); ++n) ASSERT_EQ(out[n], Signal(n)) << n;
    EXPECT_EQ(rig.compressor.readIndex, 0);
    EXPECT_EQ(rig.compressor.detectorAverage, 0.0f);
}

}  // namespace
