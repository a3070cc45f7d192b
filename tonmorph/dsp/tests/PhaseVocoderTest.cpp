#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "tonmorph/dsp/PhaseVocoder.h"
#include "tonmorph/tests/support/ToneAnalysis.h"

namespace kelvane::dsp {
namespace {

constexpr double kRate = 44100.0;
constexpr int64_t kFrame = 4096;  // the block and frame length the engine runs with
constexpr float kOverlap = 0.25f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<float> Sine(size_t count, double hz) {
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) {
        samples[i] =
            static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
    }
    return samples;
}

std::vector<float> Noise(size_t count) {
    std::mt19937 generator(42);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> samples(count);
    for (float& s : samples) s = uniform(generator);
    return samples;
}

// Pushes the input one block at a time and collects everything the vocoder produces.
std::vector<float> Stream(PhaseVocoder& vocoder, const std::vector<float>& input) {
    std::vector<float> output;
    std::vector<float> block;
    for (size_t offset = 0; offset < input.size(); offset += kFrame) {
        const size_t count = std::min<size_t>(kFrame, input.size() - offset);
        vocoder.Push(input.data() + offset, static_cast<int64_t>(count));
        block.resize(static_cast<size_t>(vocoder.OutputQueue().size));
        const int64_t read = vocoder.Pop(block.data(), static_cast<int64_t>(block.size()), true);
        output.insert(output.end(), block.begin(), block.begin() + read);
    }
    return output;
}

double DominantFrequency(const float* samples, size_t count) {
    return kelvane::testkit::DominantFrequency(samples, count, kRate);
}

TEST(PhaseVocoder, UnitPitchAndTempoReproduceASineOneHopLate) {
    PhaseVocoder vocoder;
    ASSERT_EQ(vocoder.Initialize(kOverlap, kFrame), kDspOk);
    const std::vector<float> input = Sine(44100, 440.0);
    const std::vector<float> output = Stream(vocoder, input);
    ASSERT_GT(output.size(), 40000u);

    // Unnormalised overlap of the window applied twice at a quarter-frame hop: a hair under
    // 4 · (0.54² + 0.46²/2) = 1.5896 because the window is the symmetric one.
    constexpr float kGain = 1.58922f;
    constexpr int64_t kHop = kFrame / 4;
    float worst = 0.0f;
    for (size_t m = kFrame; m < output.size(); ++m) {
        worst = std::max(worst, std::abs(output[m] - kGain * input[m - kHop]));
    }
    EXPECT_LT(worst, 1e-3f);  // of an output amplitude of 0.8
}

TEST(PhaseVocoder, PitchMovesTheDominantFrequencyOfASine) {
    struct Case {
        float pitch, tempo;
    };
    // The three voice settings the effects use, plus an octave.
    for (const Case c : {Case{1.5f, 1.0f}, Case{2.0f, 1.0f}, Case{0.8f, 1.2f}, Case{1.3f, 1.2f}}) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " tempo " << c.tempo);
        PhaseVocoder vocoder;
        vocoder.pitch = c.pitch;
        vocoder.tempo = c.tempo;
        ASSERT_EQ(vocoder.Initialize(kOverlap, kFrame), kDspOk);
        const std::vector<float> output = Stream(vocoder, Sine(88200, 440.0));

        constexpr size_t kSettled = 2 * kFrame;
        constexpr size_t kMeasured = 16384;  // 0.37 s
        ASSERT_GE(output.size(), kSettled + kMeasured);
        // Within 1 %: the hops are whole samples, so the factor is not exactly the pitch (0.8 gives 0.7998).
        EXPECT_NEAR(DominantFrequency(output.data() + kSettled, kMeasured), 440.0 * c.pitch, 4.4 * c.pitch);
    }
}

// The phase wrap keeps one extra whole turn for phases near zero, and the stretch scales that turn too:
// at a stretch of 1.5 or 0.8 the lowest bins change sign from frame to frame, so a steady (DC) input
// largely cancels, while at a stretch of 1 the turn is harmless and DC passes at the overlap gain.
TEST(PhaseVocoder, StretchedLowestBinsCarryTheWrapsExtraTurn) {
    struct Case {
        float pitch;
        double meanAtLeast, meanAtMost;
    };
    for (const Case c : {Case{1.0f, 0.79, 0.80}, Case{1.5f, -0.2, 0.2}, Case{0.8f, -0.2, 0.2}}) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch);
        PhaseVocoder vocoder;
        vocoder.pitch = c.pitch;
        ASSERT_EQ(vocoder.Initialize(kOverlap, kFrame), kDspOk);
        const std::vector<float> output = Stream(vocoder, std::vector<float>(12 * kFrame, 0.5f));
        ASSERT_GT(output.size(), 4u * kFrame);
        double sum = 0.0;
        for (size_t m = 2 * kFrame; m < output.size(); ++m) sum += output[m];
        const double mean = sum / static_cast<double>(output.size() - 2 * kFrame);
        EXPECT_GE(mean, c.meanAtLeast);
        EXPECT_LE(mean, c.meanAtMost);
    }
}

TEST(PhaseVocoder, HopsAndOutputPerFrameFollowPitchAndTempoWithinLimits) {
    struct Case {
        float pitch, tempo;
        int64_t synthesisHop, emittedPerFrame;
    };
    const std::vector<Case> cases = {
        {1.0f, 1.0f, 1024, 1024},
        {1.0f, 1.2f, 1228, 1229},  // 1228.8: floored for the stretch, rounded for the output
        {1.5f, 1.0f, 1536, 1024},
        {0.8f, 1.2f, 983, 1229},  // floor(0.96 · 1024)
        {1e-6f, 1.0f, 1, 1024},   // too small for one sample: at least one
        {0.0f, 1.0f, 1, 1024},
        {kNaN, 1.0f, 1, 1024},
        {8.0f, 1.0f, 4096, 1024},  // more than a frame: clamped to the frame
        {1.0f, 0.0004f, 1, 0},     // rounds to no output at all
        {1.0f, kNaN, 1, 0},
        {1.0f, -1.0f, 1, 0},
        {1.0f, 1e9f, 4096, 64 * 1024},  // at most kMaxTempo analysis hops per frame
    };
    const std::vector<float> block = Sine(kFrame, 440.0);
    std::vector<float> out(4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " tempo " << c.tempo);
        PhaseVocoder vocoder;
        ASSERT_EQ(vocoder.Initialize(kOverlap, kFrame), kDspOk);
        vocoder.pitch = c.pitch;
        vocoder.tempo = c.tempo;
        vocoder.UpdateHops();
        EXPECT_EQ(vocoder.SynthesisHop(), c.synthesisHop);
        EXPECT_FLOAT_EQ(vocoder.Stretch(), static_cast<float>(c.synthesisHop) / 1024.0f);

        // The first block completes two frames (the queue starts with one hop of zeros), later ones four.
        vocoder.Push(block.data(), kFrame);
        EXPECT_EQ(vocoder.OutputQueue().size, 2 * c.emittedPerFrame);
        if (2 * c.emittedPerFrame < kFrame) {
            EXPECT_EQ(vocoder.Pop(out.data(), kFrame, false), 0);
            EXPECT_EQ(vocoder.OutputQueue().size, 2 * c.emittedPerFrame);
        }
        vocoder.Push(block.data(), kFrame);
        ASSERT_EQ(vocoder.OutputQueue().size, 6 * c.emittedPerFrame);
        const float* produced = vocoder.OutputQueue().data;
        EXPECT_TRUE(std::all_of(produced, produced + 6 * c.emittedPerFrame,
                                [](float s) { return std::isfinite(s); }));
    }
}

TEST(PhaseVocoder, ClearAndReleaseRestartTheStreamExactly) {
    const std::vector<float> input = Sine(5 * kFrame, 523.25);
    auto configured = [](PhaseVocoder& vocoder) {
        vocoder.pitch = 1.5f;
        vocoder.tempo = 1.2f;
        return vocoder.Initialize(kOverlap, kFrame);
    };
    PhaseVocoder fresh;
    ASSERT_EQ(configured(fresh), kDspOk);
    const std::vector<float> expected = Stream(fresh, input);
    ASSERT_FALSE(expected.empty());

    // Earlier noise leaves phase history, overlap tails and queued samples behind.
    PhaseVocoder cleared;
    ASSERT_EQ(configured(cleared), kDspOk);
    Stream(cleared, Noise(3 * kFrame + 123));
    cleared.Push(input.data(), 1000);
    cleared.Clear();
    EXPECT_EQ(cleared.InputQueue().size, 1024);
    EXPECT_EQ(cleared.OutputQueue().size, 0);
    EXPECT_EQ(Stream(cleared, input), expected);

    PhaseVocoder released;
    ASSERT_EQ(configured(released), kDspOk);
    Stream(released, Noise(2 * kFrame));
    released.Release();
    EXPECT_FALSE(released.IsReady());
    released.Push(input.data(), kFrame);
    EXPECT_EQ(released.Pop(nullptr, 1, true), 0);
    ASSERT_EQ(released.Initialize(kOverlap, kFrame), kDspOk);
    EXPECT_EQ(Stream(released, input), expected);
}

TEST(PhaseVocoder, RefusesFrameSizesAndOverlapsItCannotTransform) {
    struct Case {
        int64_t frameSize;
        float overlap;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {2, 0.5f, kDspOk},
        {4096, 1.0f, kDspOk},  // the smallest frame, and hops of a whole frame
        {0, kOverlap, kDspInvalidArgument},
        {1, kOverlap, kDspInvalidArgument},
        {3, kOverlap, kDspInvalidArgument},
        {1000, kOverlap, kDspInvalidArgument},
        {4097, kOverlap, kDspInvalidArgument},
        {-4096, kOverlap, kDspInvalidArgument},
        {int64_t{1} << 31, kOverlap, kDspInvalidArgument},  // beyond the transform's 32-bit size
        {4096, 0.0f, kDspInvalidArgument},
        {4096, 0.0001f, kDspInvalidArgument},  // hop 0
        {4096, -0.25f, kDspInvalidArgument},
        {4096, 1.5f, kDspInvalidArgument},
        {4096, kNaN, kDspInvalidArgument},
    };
    const std::vector<float> input = Sine(3 * kFrame, 440.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frameSize << " overlap " << c.overlap);
        PhaseVocoder vocoder;
        ASSERT_EQ(vocoder.Initialize(kOverlap, kFrame), kDspOk);
        ASSERT_EQ(vocoder.Initialize(c.overlap, c.frameSize), c.code);
        EXPECT_EQ(vocoder.IsReady(), c.code == kDspOk);
        const std::vector<float> output = Stream(vocoder, input);
        if (c.code == kDspOk) {
            EXPECT_FALSE(output.empty());
            EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](float s) { return std::isfinite(s); }));
        } else {
            EXPECT_TRUE(output.empty());
            vocoder.UpdateHops();
            vocoder.Clear();
            EXPECT_EQ(vocoder.SynthesisHop(), 0);
        }
    }
}

}  // namespace
}  // namespace kelvane::dsp
