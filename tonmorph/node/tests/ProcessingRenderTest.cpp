/*
 * Renders each processing node through a real AudioContext into a WAV file, reads the file back as
 * 16-bit samples and compares them with values computed in closed form, then checks that a warm
 * chain of these nodes allocates nothing. Each RenderCase supplies the input for a SignalSource, a
 * builder that adds nodes after the source into a Nodes vector that owns them, and a check over
 * the left channel. The parameterised test wires source, built node and file writer, renders until
 * the context position reaches kFrames, disposes the built nodes, then probes the file and
 * requires both channels to match before running the case's check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/testing/ScratchDir.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/BiquadNode.h"
#include "tonmorph/node/DelayNode.h"
#include "tonmorph/node/DistortionNode.h"
#include "tonmorph/node/DynamicsCompressorNode.h"
#include "tonmorph/node/FileWriterNode.h"
#include "tonmorph/node/GainNode.h"
#include "tonmorph/node/OscillatorNode.h"
#include "tonmorph/node/WaveShaperNode.h"
#include "tonmorph/node/tests/TestNodes.h"
#include "tonmorph/node/tests/TestPlayer.h"
#include "tonmorph/tests/support/MediaProbe.h"
#include "tonmorph/tests/support/RenderHarness.h"

namespace fs = std::filesystem;
using kelvane::node::testkit::SignalSource;
using kelvane::testkit::MediaInfo;
using kelvane::testkit::ProbeMedia;
using namespace kelvane::node;

namespace {

constexpr int kBlocks = 4;
// Four blocks of 4096, so 16384 frames; the checks index every frame up to this.
constexpr int64_t kFrames = kBlocks * 4096;

// A deterministic sawtooth-like ramp in [-1, 0.999]: n = 0 gives -1.0, n = 1 gives -0.963, and it
// repeats every 2001 frames.
float Signal(int64_t n) {
    return static_cast<float>((n * 37) % 2001 - 1000) / 1000.0f;
}
float Sine5k(int64_t n) {
    return static_cast<float>(0.5 * std::sin(2.0 * M_PI * 5000.0 * n / 44100.0));
}
// Truncates toward zero the way the checks expect the writer's samples to land, e.g. 0.5 gives
// 16383.
int16_t AsPcm(double v) {
    return static_cast<int16_t>(static_cast<float>(v) * 32767.0f);
}

using Nodes = std::vector<std::unique_ptr<AudioNode>>;

struct RenderCase {
    const char* name;
    std::function<float(int64_t)> input;
    // Builds the nodes after `source` and returns the one that feeds the writer.
    std::function<AudioNode*(AudioContext&, AudioNode& source, Nodes&)> build;
    // Checks the left channel of the file as read back.
    std::function<void(const std::vector<int16_t>& left)> check;
};

// Appends the node to `nodes`, which keeps ownership; the returned raw pointer stays valid as long
// as that vector holds it.
template <typename T, typename... Args>
T* Make(Nodes& nodes, Args&&... args) {
    nodes.push_back(std::make_unique<T>(std::forward<Args>(args)...));
    return static_cast<T*>(nodes.back().get());
}

// Yields a builder that constructs T with the context followed by the captured `args`, runs
// `setup` on it, and connects the source into it; the captures are by value because the builder
// runs later, inside the test.
template <typename T, typename... Args>
std::function<AudioNode*(AudioContext&, AudioNode&, Nodes&)> After(std::function<void(T&)> setup,
                                                                   Args... args) {
    return [=](AudioContext& ctx, AudioNode& source, Nodes& nodes) -> AudioNode* {
        T* node = Make<T>(nodes, &ctx, args...);
        setup(*node);
        ctx.Connect(&source, node);
        return node;
    };
}

// Expects silence for the first `frames` frames and the input shifted by exactly `frames`
// afterwards, e.g. with 441 frame 441 holds Signal(0).
void ExpectDelayed(const std::vector<int16_t>& left, int64_t frames) {
    for (int64_t n = 0; n < kFrames; ++n) {
        ASSERT_EQ(left[n], n < frames ? 0 : AsPcm(Signal(n - frames))) << n;
    }
}

// Each case is named after the node it covers, and that name also becomes the test name and the
// output file name.
const RenderCase kCases[] = {
    {"Gain", Signal, After<GainNode>([](GainNode&) {}, 0.5f),
     [](const std::vector<int16_t>& left) {
         // Gain 0.5 halves every sample, so frame 0 (Signal = -1) must read AsPcm(-0.5).
         for (int64_t n = 0; n < kFrames; ++n) ASSERT_EQ(left[n], AsPcm(0.5f * Signal(n))) << n;
     }},
    {"Delay", Signal, After<DelayNode>([](DelayNode&) {}, 0.01f, 1.0f),
     [](const std::vector<int16_t>& left) { ExpectDelayed(left, 441); }},
    {"Biquad", Sine5k, After<BiquadNode>([](BiquadNode& f) {
         // A 1 kHz cut-off with a 5 kHz sine input; with the expected attenuation the peak comes
         // to about 602 of 32767.
         f.frequency->defaultValue = 1000.0f;
         f.Q->defaultValue = 0.0f;
     }),
     [](const std::vector<int16_t>& left) {
         // The peak is taken only from frame 8192 onwards, after the first two blocks, so the
         // filter's start-up transient does not count.
         int16_t peak = 0;
         for (int64_t n = 8192; n < kFrames; ++n)
             peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(left[n])));
         EXPECT_NEAR(peak, 0.5 * 32767.0 * std::pow(10.0, -28.692 / 20.0), 15.0);  // lowpass 1 kHz at 5 kHz
     }},
    {"WaveShaper", Signal, After<WaveShaperNode>([](WaveShaperNode& s) {
         // A two-entry curve from -1 to 1 is the identity, so output must equal input within one
         // step of rounding.
         const float line[] = {-1.0f, 1.0f};
         s.SetCurve(line, 2);
     }),
     [](const std::vector<int16_t>& left) {
         for (int64_t n = 0; n < kFrames; ++n) ASSERT_NEAR(left[n], AsPcm(Signal(n)), 1) << n;
     }},
    {"Distortion", Signal, After<DistortionNode>([](DistortionNode&) {}),
     [](const std::vector<int16_t>& left) {
         for (int64_t n = 0; n < kFrames; ++n) {
             const double x = Signal(n);
             // The soft-clip formula with 53 and 50 is Clip with amount 0.5 from the wave-shaper
             // tests, i.e. the node's default amount; 40 PCM units cover reading between curve
             // entries.
             const double clipped = 53.0 * x * 20.0 * (M_PI / 180.0) / (std::fabs(x) * 50.0 + M_PI);
             ASSERT_NEAR(left[n], clipped * 32767.0, 40.0) << n;
         }
     }},
    {"Oscillator", Signal,
     [](AudioContext& ctx, AudioNode&, Nodes& nodes) -> AudioNode* {
         // This case ignores the source and feeds the writer from a free-running oscillator.
         auto* osc = Make<OscillatorNode>(nodes, &ctx);
         osc->SetFrequency(700.0f);
         osc->Start();
         return osc;
     },
     [](const std::vector<int16_t>& left) {
         // At 700 Hz and 44100 Hz one period is exactly 63 frames, so every sample must repeat 63
         // frames later; frame 16 pins amplitude 1 and a start at phase zero.
         for (int64_t n = 0; n + 63 < kFrames; ++n) ASSERT_EQ(left[n + 63], left[n]) << n;
         EXPECT_EQ(left[16], AsPcm(std::sin(16 * 6.2831852 / 63.0)));
     }},
    {"Compressor", Signal,
     After<DynamicsCompressorNode>([](DynamicsCompressorNode& c) { c.effectBlend = 0.0f; }),
     [](const std::vector<int16_t>& left) { ExpectDelayed(left, 264); }},
};

class ProcessingRenderTest : public ::testing::TestWithParam<RenderCase> {
  protected:
    platform::testing::ScratchDir scratch{"processing"};
    fs::path dir = scratch.Path();

    // Keeps libav logging to errors only; an empty scratch path means the directory could not be
    // made and the test cannot write its file.
    void SetUp() override {
        av_log_set_level(AV_LOG_ERROR);
        ASSERT_FALSE(dir.empty());
    }
};

TEST_P(ProcessingRenderTest, NodeRendersThroughAContextIntoAFile) {
    const RenderCase& c = GetParam();
    // One file per case, named after it, inside the scratch directory.
    const std::string path = (dir / (std::string(c.name) + ".wav")).string();
    {
        // The context lives only in this scope, so it and its writer are gone before the file is
        // probed.
        AudioContext context;
        context.SetDestination(1, 44100, 2);
        // The destination is used as a FileWriterNode, with the path set before Prepare.
        auto* writer = static_cast<FileWriterNode*>(context.Destination());
        writer->path = path;
        SignalSource source(&context, c.input);
        Nodes nodes;
        context.Connect(c.build(context, source, nodes), writer);
        ASSERT_EQ(context.Prepare(), 0);

        // Renders until at least kFrames frames have passed through; the file must then hold
        // exactly kFrames frames.
        ASSERT_TRUE(
            kelvane::testkit::RenderUntil(context, [&] { return context.position.load() >= kFrames; }));
        for (auto& node : nodes) node->Dispose();
    }
    const MediaInfo info = ProbeMedia(path);
    ASSERT_TRUE(info.opened) << path;
    ASSERT_EQ(info.channels, 2);
    ASSERT_EQ(info.Frames(), kFrames);
    std::vector<int16_t> left(static_cast<size_t>(kFrames));
    // Samples are interleaved left/right; the source writes one value into both channels, so any
    // difference points to a node mixing channels unequally.
    for (int64_t n = 0; n < kFrames; ++n) {
        left[n] = info.samples[2 * n];
        ASSERT_EQ(info.samples[2 * n + 1], left[n]) << "channels differ at " << n;
    }
    c.check(left);
}

INSTANTIATE_TEST_SUITE_P(Nodes, ProcessingRenderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds a chain covering every processing node, with two parameters driven by other nodes, and
// plays it into a discarding player so no device is needed.
TEST(ProcessingAllocationTest, ChainOfProcessingNodesAllocatesNothingOnceWarm) {
    AudioContext context;
    kelvane::node::testkit::UseDiscardingPlayer(context);
    OscillatorNode tone(&context);
    tone.SetFrequency(700.0f);
    GainNode level(&context, 0.8f);
    DelayNode delay(&context, 0.01f, 1.0f);
    OscillatorNode lfo(&context);  // sweeps the delay time, as a vibrato does
    lfo.SetFrequency(5.0f);
    GainNode depth(&context, 0.002f);
    BiquadNode filter(&context);
    // One channel counting 0 to 4409 in a loop, fed into the filter's frequency so the cut-off
    // moves every frame.
    SignalSource sweep(
        &context, [](int64_t n) { return static_cast<float>(n % 4410); }, 1);  // moves the cut-off
    DistortionNode distortion(&context);
    WaveShaperNode shaper(&context);
    const float tent[] = {-1.0f, 0.5f, 1.0f};
    ASSERT_TRUE(shaper.SetCurve(tent, 3));
    DynamicsCompressorNode compressor(&context);

    context.Connect(&tone, &level);
    context.Connect(&level, &delay);
    context.Connect(&lfo, &depth);
    // The scaled 5 Hz oscillator drives the delay time, so the delay line's read position changes
    // within each block.
    context.Connect(&depth, delay.delayTime.get());
    context.Connect(&delay, &filter);
    context.Connect(&sweep, filter.frequency.get());
    context.Connect(&filter, &distortion);
    context.Connect(&distortion, &shaper);
    context.Connect(&shaper, &compressor);
    context.Connect(&compressor, context.Destination());
    ASSERT_EQ(context.Prepare(), 0);
    tone.Start();
    lfo.Start();

    // The harness must report zero allocations for the warmed, running graph.
    EXPECT_EQ(kelvane::testkit::AllocationsOnceWarm(context, 3, 30), 0);
    // A silent compressor output would mean the chain passed nothing, which would make the
    // allocation count meaningless.
    EXPECT_FALSE(compressor.outputBus->silent);
}

}  // namespace
