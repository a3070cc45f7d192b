#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/pulse/testing/PulseServerFixture.h"
#include "tonmorph/io/PulsePlayer.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/PlayerNode.h"
#include "tonmorph/node/tests/TestNodes.h"
#include "tonmorph/tests/support/AllocationCounter.h"
#include "tonmorph/tests/support/RenderHarness.h"
#include "tonmorph/tests/support/ToneAnalysis.h"

using namespace kelvane::node;
using kelvane::io::PulsePlayer;
using kelvane::testkit::AllocationCounter;
using kelvane::testkit::DominantFrequency;
using kelvane::testkit::RenderUntil;
using platform::pulse::testing::CountMismatches;
using platform::pulse::testing::DescribeMismatch;
using platform::pulse::testing::FindStart;
using platform::pulse::testing::MonitorRecorder;
using platform::pulse::testing::NoPulseServerTest;
using platform::pulse::testing::PulseServerTest;

namespace {

constexpr int64_t kBlock = 4096;
constexpr int32_t kRate = 44100;

// 440 Hz under a rising envelope, so no stretch of it repeats exactly.
float Tone(int64_t frame, int64_t frames) {
    const double t = static_cast<double>(frame) / kRate;
    const double envelope = 0.2 + 0.6 * static_cast<double>(frame) / static_cast<double>(frames);
    return static_cast<float>(envelope * std::sin(2.0 * 3.14159265358979 * 440.0 * t));
}

// A stereo source that plays `frames` of the tone, then only silent blocks.
class ToneSource : public AudioNode {
  public:
    int64_t frames;
    int64_t position = 0;

    ToneSource(AudioContext* ctx, int64_t toneFrames)
        : AudioNode(ctx, kSource, false, true), frames(toneFrames) {}

    int64_t Process(int32_t) override {
        outputBus->SetFrames(framesPerBlock);
        if (position >= frames) {
            outputBus->Fill(0.0f);
            outputBus->silent = true;
            return 0;
        }
        for (int64_t i = 0; i < framesPerBlock; ++i) {
            const float v = position + i < frames ? Tone(position + i, frames) : 0.0f;
            outputBus->Samples(0)[i] = v;
            outputBus->Samples(1)[i] = v;
        }
        position += framesPerBlock;
        outputBus->silent = false;
        return framesPerBlock;
    }
};

// The 16-bit frames the destination hands on for the tone's whole blocks.
std::vector<int16_t> ExpectedPcm(int64_t toneFrames) {
    const int64_t blocks = (toneFrames + kBlock - 1) / kBlock;
    std::vector<int16_t> pcm;
    for (int64_t i = 0; i < blocks * kBlock; ++i) {
        const float v = i < toneFrames ? std::clamp(Tone(i, toneFrames), -1.0f, 1.0f) : 0.0f;
        const auto s = static_cast<int16_t>(v * 32767.0f);
        pcm.push_back(s);
        pcm.push_back(s);
    }
    return pcm;
}

PlayerNode* PlayerOf(AudioContext& context) {
    return static_cast<PlayerNode*>(context.Destination());
}
PulsePlayer* PulseOf(AudioContext& context) {
    return static_cast<PulsePlayer*>(PlayerOf(context)->player.get());
}

TEST_F(PulseServerTest, OneSecondOfToneArrivesAt440HzInOrderAndInTime) {
    MonitorRecorder recorder;
    StartRecording(recorder);
    AudioContext context;
    context.SetDestination(0, kRate, 2);
    ToneSource source(&context, kRate);
    context.Connect(&source, context.Destination());
    ASSERT_EQ(context.Prepare(), 0);

    // Checked on the render thread after every block.
    int64_t mostAhead = 0;
    int silentBlocks = 0;
    const bool ended = RenderUntil(context, [&] {
        mostAhead = std::max(mostAhead, context.position.load() - context.Destination()->FramesDelivered());
        if (source.position >= source.frames) ++silentBlocks;
        return silentBlocks >= 5 && PulseOf(context)->IsEmpty();
    });
    ASSERT_TRUE(ended);

    // Eleven blocks carried the tone; the silent blocks after them queued and counted nothing.
    const int64_t toneBlocks = (kRate + kBlock - 1) / kBlock;
    EXPECT_EQ(context.position.load(), toneBlocks * kBlock);
    EXPECT_EQ(context.Destination()->FramesDelivered(), toneBlocks * kBlock);
    // The loop stayed about a block ahead of what the device was given, not the whole second.
    EXPECT_LE(mostAhead, 2 * kBlock);

    PulseOf(context)->Close();  // lets the device play out
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    recorder.Stop();
    const std::vector<int16_t> recorded = recorder.Samples();
    const std::vector<int16_t> expected = ExpectedPcm(kRate);
    const int64_t start = FindStart(recorded, expected, 4096);
    ASSERT_GE(start, 0) << "the tone never reached the device";
    // Every sample, in order, with no gap: the device was never starved while the tone played.
    EXPECT_EQ(CountMismatches(recorded, expected, start), 0) << DescribeMismatch(recorded, expected, start);

    std::vector<float> left;
    for (int64_t i = 0; i < kRate; ++i)
        left.push_back(recorded[static_cast<size_t>(start + 2 * i)] / 32767.0f);
    EXPECT_NEAR(DominantFrequency(left.data(), left.size(), kRate), 440.0, 1.0);
    source.Dispose();
}

TEST_F(PulseServerTest, DeviceOpensOnceAndTheNodeFollowsLaterFormats) {
    AudioContext context;
    context.SetDestination(0, kRate, 2);
    kelvane::node::testkit::SignalSource source(&context,
                                                [](int64_t f) { return f % 2 == 0 ? 0.25f : -0.25f; });
    context.Connect(&source, context.Destination());
    ASSERT_EQ(context.Prepare(), 0);
    EXPECT_TRUE(PlayerOf(context)->deviceOpened);
    EXPECT_EQ(PulseOf(context)->OpenedSampleRate(), kRate);

    // Another rate and longer blocks: the device stays as first opened, the node's
    // buffer follows the blocks.
    context.SetDestinationFormat(48000, 2);
    context.framesPerBlock = 3 * kBlock;
    ASSERT_EQ(context.Prepare(), 0);
    EXPECT_EQ(PulseOf(context)->OpenedSampleRate(), kRate);
    int blocks = 0;
    ASSERT_TRUE(RenderUntil(context, [&] { return ++blocks >= 3; }));
    EXPECT_EQ(context.position.load() % (3 * kBlock), 0);
    EXPECT_GE(context.Destination()->FramesDelivered(), 3 * kBlock);

    // Reset forwards to the player: nothing queued, nothing counted.
    context.Reset();
    EXPECT_TRUE(PulseOf(context)->IsEmpty());
    EXPECT_EQ(context.Destination()->FramesDelivered(), 0);

    // Dispose closes and drops the player; the node is inert afterwards.
    context.Destination()->Dispose();
    EXPECT_EQ(PlayerOf(context)->player, nullptr);
    EXPECT_EQ(context.Destination()->FramesDelivered(), 0);
    source.Dispose();
}

TEST_F(PulseServerTest, RenderThreadAllocatesNothingOnceWarm) {
    AudioContext context;
    context.SetDestination(0, kRate, 2);
    kelvane::node::testkit::SignalSource source(
        &context, [](int64_t f) { return static_cast<float>(f % 100) / 200.0f; });
    context.Connect(&source, context.Destination());
    ASSERT_EQ(context.Prepare(), 0);
    int blocks = 0;
    ASSERT_TRUE(RenderUntil(context, [&] {
        if (++blocks == 4) AllocationCounter::StartOnThisThread();
        return blocks >= 14;
    }));
    EXPECT_EQ(AllocationCounter::Counted(), 0);
    source.Dispose();
}

TEST_F(NoPulseServerTest, ADeviceThatCannotOpenFailsPrepareWithoutHanging) {
    AudioContext context;
    context.SetDestination(0, kRate, 2);
    kelvane::node::testkit::SignalSource source(&context, [](int64_t) { return 0.5f; });
    context.Connect(&source, context.Destination());
    EXPECT_EQ(context.Prepare(), -kelvane::io::kMmSysErrNoDriver);
    EXPECT_FALSE(PlayerOf(context)->deviceOpened);
    EXPECT_EQ(context.Prepare(), -kelvane::io::kMmSysErrNoDriver);  // tried again, not remembered as open

    // Even rendered regardless, nothing is queued or counted as played.
    EXPECT_EQ(source.Pull(0), kBlock);
    EXPECT_EQ(context.Destination()->Pull(0), kBlock);
    EXPECT_TRUE(PulseOf(context)->IsEmpty());
    EXPECT_EQ(context.Destination()->FramesDelivered(), 0);
    source.Dispose();
}

}  // namespace
