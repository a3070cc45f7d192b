#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tonmorph/node/PhaseVocoderNode.h"

extern "C" {
#include <libavutil/log.h>
}

#include "platform/testing/ScratchDir.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/BufferNode.h"
#include "tonmorph/node/FileReaderNode.h"
#include "tonmorph/node/FileWriterNode.h"
#include "tonmorph/node/tests/TestNodes.h"
#include "tonmorph/tests/support/MediaProbe.h"
#include "tonmorph/tests/support/RenderHarness.h"
#include "tonmorph/tests/support/ShellCommand.h"
#include "tonmorph/tests/support/ToneAnalysis.h"

using namespace kelvane::node;
using kelvane::node::testkit::SignalSource;

namespace {

constexpr int64_t kBlock = 4096;
constexpr double kRate = 44100.0;

float Sine440(int64_t f) {
    return 0.5f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 440.0 * f / kRate));
}

// Pulls source and vocoder node by hand, block by block, keeping the node's output.
class VocoderNodeTest : public ::testing::Test {
  protected:
    AudioContext context;
    SignalSource source{&context, Sine440, 1};
    PhaseVocoderNode node{&context};
    std::vector<float> out;

    void SetUp() override {
        context.Connect(&source, &node);
        source.Initialize(44100, kBlock);
        node.Initialize(44100, kBlock);
    }
    int64_t Block(bool withInput = true) {
        source.enabled = withInput;
        source.outputBus->silent = true;
        source.Pull(0);
        const int64_t n = node.Pull(0);
        if (n > 0) out.insert(out.end(), node.outputBus->Samples(0), node.outputBus->Samples(0) + n);
        return n;
    }
};

TEST_F(VocoderNodeTest, FirstBlockIsSilentThenOutputLags5120Frames) {
    EXPECT_EQ(Block(), 0);
    EXPECT_TRUE(node.outputBus->silent);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Block(), kBlock);
    ASSERT_EQ(out.size(), 8u * kBlock);
    // Output block k (k >= 1) holds input frames shifted by 5120, scaled by the window overlap gain.
    constexpr float kGain = 1.58922f;
    float worst = 0.0f;
    for (int64_t m = 2 * kBlock; m < static_cast<int64_t>(out.size()); ++m) {
        const int64_t producedAt = m + kBlock;  // output frame m left the node one block after the first
        worst = std::max(worst, std::abs(out[m] - kGain * Sine440(producedAt - 5120)));
    }
    EXPECT_LT(worst, 2e-3f);
}

TEST_F(VocoderNodeTest, PitchChangeTakesEffectNextBlockWithoutClearing) {
    Block();
    Block();
    node.pitch = 1.5f;
    EXPECT_EQ(Block(), kBlock);
    EXPECT_EQ(node.vocoders[0]->SynthesisHop(), 1536);
    EXPECT_EQ(Block(), kBlock);  // no restart: no silent block
}

TEST_F(VocoderNodeTest, TempoSurplusDrainsAfterTheInputStops) {
    node.tempo = 1.2f;
    for (int i = 0; i < 10; ++i) Block();
    const size_t whileFed = out.size();
    int drained = 0;
    while (Block(false) == kBlock) ++drained;
    EXPECT_GE(drained, 1);
    // Ten blocks in, each adding 4916 and removing 4096 once output starts.
    EXPECT_NEAR(static_cast<double>(out.size()), 10 * 4916.0 - 1024.0 * 1.2, kBlock);
    EXPECT_GT(out.size(), whileFed);
    EXPECT_TRUE(node.outputBus->silent);
}

TEST_F(VocoderNodeTest, ResetStartsLikeTheFirstStream) {
    for (int i = 0; i < 4; ++i) Block();
    node.Reset();
    EXPECT_EQ(Block(), 0);
    EXPECT_EQ(Block(), kBlock);
}

// A two-channel source with a different constant in each channel.
class StereoConstant : public AudioNode {
  public:
    explicit StereoConstant(AudioContext* ctx) : AudioNode(ctx, kSource, false, true) { channels = 2; }
    int64_t Process(int32_t) override {
        outputBus->Resize(2, framesPerBlock);
        outputBus->SetFrames(framesPerBlock);
        std::fill_n(outputBus->Samples(0), framesPerBlock, 0.2f);
        std::fill_n(outputBus->Samples(1), framesPerBlock, 0.6f);
        outputBus->silent = false;
        return framesPerBlock;
    }
};

TEST(VocoderNode, StereoInputIsAveragedIntoOneChannel) {
    AudioContext context;
    StereoConstant source(&context);
    PhaseVocoderNode node(&context);
    context.Connect(&source, &node);
    source.Initialize(44100, kBlock);
    node.Initialize(44100, kBlock);
    ASSERT_EQ(node.channels, 1);
    source.Pull(0);
    node.Pull(0);
    // One vocoder only, and what it was fed is the average: after the first block's two frames its
    // queue holds the last 3072 input samples.
    EXPECT_EQ(node.vocoders[1], nullptr);
    const auto& queued = node.vocoders[0]->InputQueue();
    ASSERT_EQ(queued.size, 3072);
    EXPECT_FLOAT_EQ(queued.data[0], 0.4f);
    EXPECT_FLOAT_EQ(queued.data[3071], 0.4f);
    node.Dispose();
    source.Dispose();
}

TEST(VocoderNode, DegenerateSettingsStaySafe) {
    AudioContext context;
    SignalSource source(&context, Sine440, 1);
    PhaseVocoderNode node(&context);
    context.Connect(&source, &node);
    source.Initialize(44100, 1000);
    node.Initialize(44100, 1000);  // not a power of two: the vocoder refuses, the node stays silent
    source.Pull(0);
    EXPECT_EQ(node.Pull(0), 0);
    node.pitch = std::nanf("");
    node.tempo = 0.0f;
    source.Initialize(44100, kBlock);
    node.Initialize(44100, kBlock);
    for (int i = 0; i < 4; ++i) {
        source.Pull(0);
        node.Pull(0);  // no hang, no crash
    }
    node.Dispose();
    EXPECT_EQ(node.Pull(0), 0);
}

// Renders source -> vocoder(pitch, tempo) -> the context's writer until the vocoder has drained.
void RenderThroughVocoder(AudioContext& context, SourceNode& source, float pitch, float tempo) {
    PhaseVocoderNode vocoder(&context);
    vocoder.pitch = pitch;
    vocoder.tempo = tempo;
    context.Connect(&source, &vocoder);
    context.Connect(&vocoder, context.Destination());
    ASSERT_EQ(context.Prepare(), 0);
    ASSERT_TRUE(
        kelvane::testkit::RenderUntil(context, [&] { return source.ended && vocoder.outputBus->silent; }));
    source.Dispose();
    vocoder.Dispose();
}

// A tone rendered through a context into a file, then measured.
struct ToneCase {
    float pitch;
    float tempo;
    double expectedHz;
    double expectedSeconds;
};

class VocoderRender : public ::testing::TestWithParam<ToneCase> {};

TEST_P(VocoderRender, ToneComesOutAtTheExpectedPitchAndLength) {
    av_log_set_level(AV_LOG_QUIET);
    const ToneCase& c = GetParam();
    platform::testing::ScratchDir scratch("vocoder");
    AudioContext context;
    context.SetDestination(1, 44100, 2);
    auto* writer = static_cast<FileWriterNode*>(context.Destination());
    writer->path = scratch.File("tone.wav");
    kelvane::AudioBus tone(1, 5 * 44100, 44100);
    tone.SetFrames(5 * 44100);
    for (int64_t f = 0; f < 5 * 44100; ++f) tone.Samples(0)[f] = Sine440(f);
    BufferNode source(&context);
    source.SetBuffer(&tone);
    ASSERT_EQ(source.StartAt(0), 0);
    RenderThroughVocoder(context, source, c.pitch, c.tempo);

    const auto info = kelvane::testkit::ProbeMedia(writer->path);
    ASSERT_EQ(info.channels, 2);
    // The sound: frames that are not silent, minus the vocoder's leading latency.
    int64_t first = 0, last = info.Frames() - 1;
    while (first < last && std::abs(info.samples[2 * first]) < 30) ++first;
    while (last > first && std::abs(info.samples[2 * last]) < 30) --last;
    const double seconds = static_cast<double>(last - first + 1) / kRate;
    EXPECT_NEAR(seconds, c.expectedSeconds, kBlock / kRate);  // within one block
    std::vector<float> middle;
    for (int64_t f = first + 44100; f < first + 44100 + 16384; ++f)
        middle.push_back(info.samples[2 * f] / 32767.0f);
    EXPECT_NEAR(kelvane::testkit::DominantFrequency(middle.data(), middle.size(), kRate), c.expectedHz,
                c.expectedHz * 0.01);
}

INSTANTIATE_TEST_SUITE_P(PitchAndTempo, VocoderRender,
                         ::testing::Values(ToneCase{1.5f, 1.0f, 660.0, 5.0}, ToneCase{0.8f, 1.0f, 352.0, 5.0},
                                           ToneCase{1.0f, 1.2f, 440.0, 6.0},
                                           ToneCase{0.8f, 1.2f, 352.0, 6.0}));

TEST(VocoderNode, SpeechKeepsOrStretchesItsLength) {
    av_log_set_level(AV_LOG_QUIET);
    platform::testing::ScratchDir scratch("vocoder-speech");
    const std::string speech = scratch.File("speech.wav");
    kelvane::testkit::RunCommand("espeak-ng -w " + kelvane::testkit::Quoted(speech) +
                                 " 'A voice that should sound older and slower, or like a child.'");
    const double inSeconds = [&] {
        const auto in = kelvane::testkit::ProbeMedia(speech);
        return static_cast<double>(in.Frames()) / in.sampleRate;
    }();
    struct Case {
        float pitch, tempo;
    };
    for (const Case& c : {Case{1.5f, 1.0f}, Case{0.8f, 1.2f}}) {
        AudioContext context;
        context.SetDestination(1, 44100, 2);
        auto* writer = static_cast<FileWriterNode*>(context.Destination());
        writer->path = scratch.File("out.mp3");
        FileReaderNode source(&context);
        ASSERT_EQ(source.Open(speech.c_str()), 0);
        ASSERT_EQ(source.StartAt(0), 0);
        RenderThroughVocoder(context, source, c.pitch, c.tempo);
        const auto out = kelvane::testkit::ProbeMedia(writer->path);
        // Whole blocks: the silent first block, the 1024-frame lead, the stretched voice, the source's
        // end block and the rounding up to a block, so up to four blocks more than the voice.
        EXPECT_GE(out.durationSeconds, inSeconds * c.tempo) << c.pitch << " " << c.tempo;
        EXPECT_LE(out.durationSeconds, inSeconds * c.tempo + 4 * kBlock / kRate) << c.pitch << " " << c.tempo;
    }
}

// Once warm, a block through the node allocates nothing at tempo 1, whatever the pitch (above tempo 1
// the output queue has to grow to hold the longer result).
TEST(VocoderNode, BlocksAllocateNothingOnceWarm) {
    for (const float pitch : {1.0f, 1.5f, 0.8f}) {
        AudioContext context;
        context.SetDestination(1, 44100, 2);  // sets the rate; the capture sink is what gets pulled
        kelvane::node::testkit::CaptureSink sink(&context);
        SignalSource source(&context, Sine440, 1);
        PhaseVocoderNode vocoder(&context);
        vocoder.pitch = pitch;
        context.Connect(&source, &vocoder);
        context.Connect(&vocoder, &sink);
        ASSERT_EQ(context.Prepare(), 0);
        EXPECT_EQ(kelvane::testkit::AllocationsOnceWarm(context), 0) << "pitch " << pitch;
        EXPECT_GT(sink.FramesDelivered(), 0);
        source.Dispose();
        vocoder.Dispose();
        sink.Dispose();
    }
}

}  // namespace
