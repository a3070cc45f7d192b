/*
 * Checks GainNode and DelayNode by wiring a SignalSource through the node under test into a
 * PulledGraph's output, preparing the graph and pulling 4096-frame blocks. Each test then compares
 * the node's output bus with values computed from the source's absolute frame index, written block
 * * 4096 + frame. The gain tests cover constant factors, negative gains held at zero, a control
 * source added into the gain parameter, changes from block to block, and Dispose releasing the
 * parameter. The delay tests cover clamping into zero to the maximum, linear interpolation of
 * fractional and modulated delays, Reset, and a shorter line after a sample-rate change.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tonmorph/node/DelayNode.h"
#include "tonmorph/node/GainNode.h"
#include "tonmorph/node/tests/PulledGraph.h"
#include "tonmorph/node/tests/TestNodes.h"

using namespace kelvane::node;
using kelvane::node::testkit::PulledGraph;
using kelvane::node::testkit::SignalSource;

namespace {

// Distinct values in [-1, 1], every sample differing from its neighbours.
float Signal(int64_t n) {
    // The multiplier 37 and the modulus 2001 share no factor, so the values repeat only every 2001
    // frames. For example, n = 0 gives -1.0 and n = 1 gives (37 - 1000) / 1000 = -0.963.
    return static_cast<float>((n * 37) % 2001 - 1000) / 1000.0f;
}

// The frame index is captured by value, so each returned function fires at a single fixed frame.
std::function<float(int64_t)> ImpulseAt(int64_t at) {
    return [at](int64_t n) { return n == at ? 1.0f : 0.0f; };
}

struct GainCase {
    float gain;
    float factor;
};

// The comparison is exact float equality, so the node must multiply each sample by the gain once,
// with no extra rounding step. The case with gain -1 expects the factor 0 rather than an inverted
// signal.
TEST(GainNodeTest, ScalesEveryChannelAndTreatsNegativeGainAsZero) {
    for (const GainCase c : {GainCase{1.0f, 1.0f}, GainCase{0.004f, 0.004f}, GainCase{2.5f, 2.5f},
                             GainCase{0.0f, 0.0f}, GainCase{-1.0f, 0.0f}}) {
        PulledGraph graph;
        SignalSource source(&graph.context, Signal);
        GainNode gain(&graph.context, c.gain);
        graph.Connect(&source, &gain);
        graph.ConnectToOutput(&gain);
        ASSERT_EQ(graph.Prepare(), 0);
        for (int block = 0; block < 2; ++block) {
            graph.PullBlock();
            for (int ch = 0; ch < 2; ++ch) {
                const float* out = gain.outputBus->Samples(ch);
                for (int64_t i = 0; i < 4096; ++i) {
                    ASSERT_EQ(out[i], Signal(block * 4096 + i) * c.factor)
                        << "gain " << c.gain << " frame " << i;
                }
            }
        }
    }
}

// The expected output is 0.5 * max(0, g). At n = 25 the ramp is -0.5, so the output is 0. At n =
// 75 the ramp is 0.5, so the output is 0.25.
TEST(GainNodeTest, GainFollowsWhatIsConnectedIntoItFrameByFrame) {
    PulledGraph graph;
    SignalSource input(&graph.context, [](int64_t) { return 0.5f; });
    // Added to the default 0: a ramp from -1 to 1 every 100 frames.
    SignalSource control(
        &graph.context, [](int64_t n) { return static_cast<float>(n % 100) / 50.0f - 1.0f; }, 1);
    GainNode gain(&graph.context, 0.0f);
    graph.Connect(&input, &gain);
    graph.Connect(&control, gain.gain.get());
    graph.ConnectToOutput(&gain);
    ASSERT_EQ(graph.Prepare(), 0);
    const std::vector<float> out = graph.Record(gain, 2);
    for (int64_t n = 0; n < static_cast<int64_t>(out.size()); ++n) {
        const float g = static_cast<float>(n % 100) / 50.0f - 1.0f;
        ASSERT_EQ(out[n], 0.5f * std::max(0.0f, g)) << n;
    }
}

// Block by block, what a gain does when its value, its switch or a connected control changes:
// each block must show its own settings, never what an earlier block left in the buses.
struct GainBlock {
    float value;
    bool enabled;
    bool controlled;  // a control signal of 0.25 connected into the gain
    float factor;     // expected output / input
};

TEST(GainNodeTest, EveryBlockShowsItsOwnSettingsWhateverTheBlockBefore) {
    PulledGraph graph;
    SignalSource source(&graph.context, Signal);
    SignalSource control(
        &graph.context, [](int64_t) { return 0.25f; }, 1);
    GainNode gain(&graph.context, 0.5f);
    graph.Connect(&source, &gain);
    graph.Connect(&control, gain.gain.get());
    graph.ConnectToOutput(&gain);
    ASSERT_EQ(graph.Prepare(), 0);
    // Block 5 expects 1.0 + 0.25 = 1.25 from the connected control. Block 6 turns the control off
    // again and must return to exactly 1.0, which shows the earlier control signal does not
    // linger.
    const GainBlock blocks[] = {
        {0.5f, true, false, 0.5f}, {0.5f, true, false, 0.5f},
        {2.0f, true, false, 2.0f}, {2.0f, false, false, 1.0f},  // switched off: the input passes
        {2.0f, true, false, 2.0f}, {1.0f, true, true, 1.25f},
        {1.0f, true, false, 1.0f}, {0.75f, true, false, 0.75f},
    };
    for (size_t b = 0; b < std::size(blocks); ++b) {
        const GainBlock& k = blocks[b];
        SetValue(gain.gain, k.value);
        gain.enabled = k.enabled;
        control.enabled = k.controlled;
        graph.PullBlock();
        for (int ch = 0; ch < 2; ++ch) {
            const float* out = gain.outputBus->Samples(ch);
            // Only every 97th frame is checked, about 43 frames per channel per block.
            for (int64_t i = 0; i < 4096; i += 97) {
                ASSERT_EQ(out[i], Signal(static_cast<int64_t>(b) * 4096 + i) * k.factor)
                    << "block " << b << " channel " << ch << " frame " << i;
            }
        }
    }
}

// The gain parameter is both an input of the node and an entry of the context's node map, keyed by
// its id. Dispose must clear both, null the pointer and remove the node's own entry.
TEST(GainNodeTest, DisposeReleasesTheParameterFromTheContext) {
    PulledGraph graph;
    GainNode gain(&graph.context, 1.0f);
    const int64_t paramId = gain.gain->id;
    ASSERT_EQ(gain.inputs.count(gain.gain.get()), 1u);
    ASSERT_EQ(graph.context.nodes.count(paramId), 1u);
    gain.Dispose();
    EXPECT_EQ(gain.gain, nullptr);
    EXPECT_EQ(graph.context.nodes.count(paramId), 0u);
    EXPECT_EQ(graph.context.nodes.count(gain.id), 0u);
    EXPECT_TRUE(gain.inputs.empty());
}

struct DelayCase {
    float delaySeconds;
    float maxSeconds;
    int64_t expectedFrames;
};

// The line holds one second more than the maximum, for example (1 + 1) * 44100 = 88200 frames. A
// delay of 2.5 s with a maximum of 1 s is clamped to 44100 frames, and a delay of 0.5 s with a
// maximum of 0.25 s is clamped to 11025 frames. Recording 12 blocks (49152 frames) is enough to
// reach the latest expected impulse, at frame 5 + 44100.
TEST(DelayNodeTest, ImpulseComesOutAfterTheDelayHeldWithinZeroAndTheMaximum) {
    constexpr int64_t kImpulse = 5;
    for (const DelayCase c :
         {DelayCase{0.0f, 1.0f, 0}, DelayCase{0.01f, 1.0f, 441}, DelayCase{2.5f, 1.0f, 44100},
          DelayCase{-1.0f, 1.0f, 0}, DelayCase{0.5f, 0.25f, 11025}}) {
        PulledGraph graph;
        SignalSource source(&graph.context, ImpulseAt(kImpulse));
        DelayNode delay(&graph.context, c.delaySeconds, c.maxSeconds);
        graph.Connect(&source, &delay);
        graph.ConnectToOutput(&delay);
        ASSERT_EQ(graph.Prepare(), 0);
        EXPECT_EQ(delay.lineLength, static_cast<int64_t>((c.maxSeconds + 1.0f) * 44100.0f));
        const std::vector<float> left = graph.Record(delay, 12, 0);
        for (int64_t n = 0; n < static_cast<int64_t>(left.size()); ++n) {
            ASSERT_EQ(left[n], n == kImpulse + c.expectedFrames ? 1.0f : 0.0f)
                << "delay " << c.delaySeconds << " frame " << n;
        }
        // Channel 1 must carry the same delayed signal as channel 0.
        EXPECT_EQ(delay.outputBus->Samples(1)[0], delay.outputBus->Samples(0)[0]);
    }
}

// A delay of 10.25 frames reads between input frames. Output 10 lies 0.75 of the way from input -1
// (value 0) to input 0 (value 1), and output 11 keeps the remaining 0.25 of the impulse.
TEST(DelayNodeTest, FractionalDelayInterpolatesLinearly) {
    PulledGraph graph;
    SignalSource source(&graph.context, ImpulseAt(0));
    DelayNode delay(&graph.context, 10.25f / 44100.0f, 1.0f);
    graph.Connect(&source, &delay);
    graph.ConnectToOutput(&delay);
    ASSERT_EQ(graph.Prepare(), 0);
    const std::vector<float> out = graph.Record(delay, 1);
    EXPECT_NEAR(out[10], 0.75f, 1e-4);
    EXPECT_NEAR(out[11], 0.25f, 1e-4);
    EXPECT_NEAR(out[9] + out[12], 0.0f, 1e-7);
}

// The delay swings between 10 and 30 frames around 20, with a period of 5000 frames, and is added
// to the node's base delay of 0. The checks start at frame 40, past the longest delay, so no read
// reaches before the first input frame.
TEST(DelayNodeTest, ModulatedDelayTracksItsControlBetweenSamples) {
    PulledGraph graph;
    // A ramp input makes linear interpolation exact: out(n) = ramp(n - delayFrames(n)).
    SignalSource ramp(&graph.context, [](int64_t n) { return 0.001f * static_cast<float>(n); });
    auto delaySeconds = [](int64_t n) {
        return static_cast<float>((20.0 + 10.0 * std::sin(2.0 * M_PI * static_cast<double>(n) / 5000.0)) /
                                  44100.0);
    };
    SignalSource modulation(&graph.context, delaySeconds, 1);
    DelayNode delay(&graph.context, 0.0f, 1.0f);
    graph.Connect(&ramp, &delay);
    graph.Connect(&modulation, delay.delayTime.get());
    graph.ConnectToOutput(&delay);
    ASSERT_EQ(graph.Prepare(), 0);
    const std::vector<float> out = graph.Record(delay, 4);
    int fractional = 0;
    for (int64_t n = 40; n < static_cast<int64_t>(out.size()); ++n) {
        const double frames = 44100.0 * delaySeconds(n);
        ASSERT_NEAR(out[n], 0.001 * (static_cast<double>(n) - frames), 2e-5) << n;
        if (std::fabs(frames - std::round(frames)) > 0.1) ++fractional;
    }
    EXPECT_GT(fractional, 8000);  // most frames fall between two samples
}

// With a delay of 441 frames, output 4095 of block 0 is input 3654, which is still 1.
TEST(DelayNodeTest, ResetClearsTheLinesButKeepsTheWritePosition) {
    PulledGraph graph;
    SignalSource source(&graph.context, [](int64_t n) { return n < 4096 ? 1.0f : 0.0f; });
    DelayNode delay(&graph.context, 0.01f, 1.0f);
    graph.Connect(&source, &delay);
    graph.ConnectToOutput(&delay);
    ASSERT_EQ(graph.Prepare(), 0);
    graph.PullBlock();
    ASSERT_EQ(delay.outputBus->Samples(0)[4095], 1.0f);
    const int64_t written = delay.writeIndex;
    delay.Reset();
    EXPECT_EQ(delay.writeIndex, written);
    graph.PullBlock();  // without the reset, the 441 last ones of block 0 would come out here
    for (int64_t i = 0; i < 4096; ++i) ASSERT_EQ(delay.outputBus->Samples(0)[i], 0.0f) << i;
}

// After 20 blocks the write position is 81920, still below the 88200-frame line used at 44100 Hz.
TEST(DelayNodeTest, ShorterLineAfterReinitialiseWrapsTheWritePosition) {
    PulledGraph graph;
    int64_t impulseAt = -1;
    SignalSource source(&graph.context, [&](int64_t n) { return n == impulseAt ? 1.0f : 0.0f; });
    DelayNode delay(&graph.context, 0.02f, 1.0f);
    graph.Connect(&source, &delay);
    graph.ConnectToOutput(&delay);
    ASSERT_EQ(graph.Prepare(), 0);
    for (int b = 0; b < 20; ++b) graph.PullBlock();
    ASSERT_EQ(delay.writeIndex, 20 * 4096);

    // At 22050 Hz the line becomes (1 + 1) * 22050 = 44100 frames, and the write position wraps to
    // 81920 % 44100 = 37820.
    graph.context.SetDestinationFormat(22050, 2);
    ASSERT_EQ(graph.Prepare(), 0);
    EXPECT_EQ(delay.lineLength, 44100);
    EXPECT_EQ(delay.writeIndex, 20 * 4096 % 44100);
    // The lambda captures impulseAt by reference, so this assignment places the impulse 100 frames
    // into the next block the source produces.
    impulseAt = source.frame + 100;
    const std::vector<float> out = graph.Record(delay, 1);
    for (int64_t i = 0; i < 4096; ++i)
        ASSERT_EQ(out[i], i == 100 + 441 ? 1.0f : 0.0f) << i;  // 0.02 s at 22050 Hz
}

}  // namespace
