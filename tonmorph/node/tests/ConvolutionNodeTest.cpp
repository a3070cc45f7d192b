/*
 * Tests ConvolutionNode. NormalizationScale is checked against impulse power, channel count and
 * rate. A fixture pulls a mono SignalSource and the node by hand to check per-channel convolution
 * one block late, normalisation with a shared mono impulse, and pass-through when no usable
 * impulse is present. A full render pushes generated speech through a stereo impulse resource into
 * a file and measures how the tail decays.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "tonmorph/node/ConvolutionNode.h"

extern "C" {
#include <libavutil/log.h>
}

#include "platform/testing/ScratchDir.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/FileReaderNode.h"
#include "tonmorph/node/FileWriterNode.h"
#include "tonmorph/node/tests/TestNodes.h"
#include "tonmorph/node/tests/TestPlayer.h"
#include "tonmorph/render/Resources.h"
#include "tonmorph/tests/support/MediaProbe.h"
#include "tonmorph/tests/support/RenderHarness.h"
#include "tonmorph/tests/support/ShellCommand.h"

using namespace kelvane::node;
using kelvane::AudioBus;
using kelvane::node::testkit::SignalSource;
using kelvane::testkit::MediaInfo;
using kelvane::testkit::ProbeMedia;
using kelvane::testkit::Quoted;
using kelvane::testkit::RunCommand;
using platform::testing::ScratchDir;

namespace {

// Builds a bus with its frame count set; Fill is only called when there are frames, so a
// zero-frame bus stays empty.
std::unique_ptr<AudioBus> Impulse(int16_t channels, int64_t frames, int32_t rate, float value = 0.0f) {
    auto bus = std::make_unique<AudioBus>(channels, frames, rate);
    bus->SetFrames(frames);
    if (frames > 0) bus->Fill(value);
    return bus;
}

TEST(ConvolutionNodeScale, FollowsTheImpulsePowerRateAndLayout) {
    struct Case {
        const char* name;
        int16_t channels;
        int64_t frames;
        int32_t impulseRate;
        int32_t nodeRate;
        float value;
        float expected;
    };
    const Case cases[] = {
        {"silent impulse: the power floor", 2, 1024, 44100, 44100, 0.0f, 10.0f},
        {"no frames at all", 2, 0, 44100, 44100, 0.0f, 10.0f},
        {"four channels halve it", 4, 1024, 44100, 44100, 0.0f, 5.0f},
        {"48000 over 44100 is 1 in whole numbers", 2, 1024, 44100, 48000, 0.0f, 10.0f},
        {"twice the impulse rate doubles it", 2, 1024, 44100, 88200, 0.0f, 20.0f},
        {"a slower node keeps it rather than silencing", 2, 1024, 44100, 22050, 0.0f, 10.0f},
        {"an impulse without a rate", 2, 1024, 0, 44100, 0.0f, 10.0f},
        {"RMS 0.5", 2, 1024, 44100, 44100, 0.5f, 0.0025f},
        {"RMS 0.5, mono", 1, 1024, 44100, 44100, -0.5f, 0.0025f},
    };
    // Each case fills a bus with a constant value and compares the scale at the given node rate
    // within float tolerance.
    for (const Case& k : cases) {
        const auto bus = Impulse(k.channels, k.frames, k.impulseRate, k.value);
        EXPECT_FLOAT_EQ(ConvolutionNode::NormalizationScale(*bus, k.nodeRate), k.expected) << k.name;
    }
}

// A context with a discarding destination; the test pulls the nodes itself, block by block.
class ConvolutionNodeTest : public ::testing::Test {
  protected:
    static constexpr int64_t kB = 4096;
    AudioContext context;
    // Mono source in [-1, 0.999], a pure function of the frame so expected outputs can be
    // recomputed.
    SignalSource source{&context,
                        [](int64_t f) { return static_cast<float>((f * 7919) % 2000) / 1000.0f - 1.0f; }, 1};
    ConvolutionNode reverb{&context};

    void SetUp() override {
        kelvane::node::testkit::UseDiscardingPlayer(context);
        context.Connect(&source, &reverb);
        context.Connect(&reverb, context.Destination());
    }
    void TearDown() override { reverb.Dispose(); }

    // The source is pulled first so the node reads the block just written; TearDown disposes the
    // node after each test.
    void Pull() {
        source.Pull(0);
        reverb.Pull(0);
    }
};

TEST_F(ConvolutionNodeTest, EachChannelIsConvolvedWithItsImpulseChannelOneBlockLate) {
    auto impulse = Impulse(2, 5000, 44100);
    impulse->Samples(0)[0] = 1.0f;
    // The impulse is 5000 frames, longer than one block, so this echo spills into the following
    // block's output.
    impulse->Samples(0)[4500] = 0.5f;  // an echo that reaches into the next block
    impulse->Samples(1)[10] = -1.0f;
    reverb.impulse = impulse.get();
    reverb.normalize = false;
    ASSERT_EQ(context.Prepare(), 0);

    Pull();
    for (int c = 0; c < 2; ++c) {
        for (int64_t i = 0; i < kB; ++i) ASSERT_EQ(reverb.outputBus->Samples(c)[i], 0.0f);
    }
    for (int block = 1; block < 4; ++block) {
        Pull();
        // Output of pull b is the convolution of the block pulled before it; the first pull
        // therefore yields silence.
        const int64_t origin = (block - 1) * kB;  // the output is the previous block's convolution
        for (int64_t i = 0; i < kB; ++i) {
            const int64_t t = origin + i;
            const float echo = t >= 4500 ? 0.5f * source.value(t - 4500) : 0.0f;
            ASSERT_NEAR(reverb.outputBus->Samples(0)[i], source.value(t) + echo, 1e-4f) << t;
            const float right = t >= 10 ? -source.value(t - 10) : 0.0f;
            ASSERT_NEAR(reverb.outputBus->Samples(1)[i], right, 1e-4f) << t;
        }
    }
}

TEST_F(ConvolutionNodeTest, NormalizesByDefaultAndSharesAMonoImpulseBetweenChannels) {
    auto impulse = Impulse(1, 2000, 44100);
    impulse->Samples(0)[0] = 0.8f;
    impulse->Samples(0)[1999] = 0.6f;
    reverb.impulse = impulse.get();
    ASSERT_EQ(context.Prepare(), 0);
    // Normalisation is on by default, so the expected output is the raw convolution times this
    // scale; the mono impulse must give channel 1 the same floats as channel 0.
    const float s = ConvolutionNode::NormalizationScale(*impulse, 44100);
    ASSERT_NE(s, 1.0f);
    Pull();
    Pull();
    for (int64_t i = 0; i < kB; ++i) {
        const float expected =
            s * (0.8f * source.value(i) + (i >= 1999 ? 0.6f * source.value(i - 1999) : 0.0f));
        ASSERT_NEAR(reverb.outputBus->Samples(0)[i], expected, 1e-4f * s) << i;
        ASSERT_EQ(reverb.outputBus->Samples(1)[i], reverb.outputBus->Samples(0)[i]) << i;
    }
}

TEST_F(ConvolutionNodeTest, WithoutAnImpulseTheInputPassesThrough) {
    auto late = Impulse(2, 100, 44100, 0.25f);
    auto empty = Impulse(2, 0, 44100);
    const struct {
        const char* name;
        AudioBus* atInitialize;
        AudioBus* atProcess;
    } steps[] = {
        {"no impulse", nullptr, nullptr},
        {"an impulse given only after Initialize", nullptr, late.get()},
        {"an impulse without frames", empty.get(), empty.get()},
    };
    for (const auto& step : steps) {
        reverb.impulse = step.atInitialize;
        ASSERT_EQ(context.Prepare(), 0) << step.name;
        reverb.impulse = step.atProcess;
        // Prepare runs again for each step, and origin is taken before the pull. Without a usable
        // impulse there is no one-block delay: every 97th frame must equal the input of the same
        // block.
        const int64_t origin = source.frame;
        Pull();
        for (int c = 0; c < 2; ++c) {
            for (int64_t i = 0; i < kB; i += 97) {
                ASSERT_EQ(reverb.outputBus->Samples(c)[i], source.value(origin + i)) << step.name;
            }
        }
    }
}

// Speech through the cave's impulse response comes out with a long decaying tail.
TEST(ConvolutionNodeRender, SpeechThroughTheCaveImpulseGetsALongTail) {
    av_log_set_level(AV_LOG_QUIET);
    ScratchDir scratch("cave");
    ASSERT_EQ(kelvane::render::SetExtractTempPath(scratch.File("resources").c_str()), 0);
    const std::string voice = scratch.File("voice.wav");
    const std::string padded = scratch.File("voice padded.wav");
    RunCommand("espeak-ng -w " + Quoted(voice) + " 'Hello from the cave.'");
    // Silence after the words gives the tail room to be heard.
    RunCommand("ffmpeg -nostdin -v error -y -i " + Quoted(voice) + " -af apad=pad_dur=1.7 -ar 44100 " +
               Quoted(padded));
    const MediaInfo dry = ProbeMedia(padded);
    ASSERT_TRUE(dry.opened);
    int64_t speechEnd = 0;
    for (int64_t f = 0; f < dry.Frames(); ++f) {
        // The last frame whose first-channel sample exceeds 300 in magnitude marks the end of
        // speech.
        if (std::abs(dry.samples[static_cast<size_t>(f * dry.channels)]) > 300) speechEnd = f;
    }

    AudioBus impulse(2, 1024, 44100);
    // Resource 104 is loaded as the impulse; it must come back stereo and about 4.004 s long.
    ASSERT_GT(kelvane::render::LoadResourceIntoBus(104, &impulse), 0);
    ASSERT_EQ(impulse.channels, 2);
    ASSERT_NEAR(static_cast<double>(impulse.Frames()) / 44100.0, 4.004, 0.01);

    AudioContext context;
    context.SetDestination(1, 44100, 2);
    FileReaderNode source(&context);
    ASSERT_EQ(source.Open(padded.c_str()), 0);
    ASSERT_EQ(source.StartAt(0), 0);
    ConvolutionNode cave(&context);
    cave.impulse = &impulse;
    auto* writer = static_cast<FileWriterNode*>(context.Destination());
    const std::string out = scratch.File("cave.wav");
    writer->path = out;
    context.Connect(&source, &cave);
    context.Connect(&cave, writer);
    ASSERT_EQ(context.Prepare(), 0);
    ASSERT_TRUE(kelvane::testkit::RenderUntil(
        context, [&] { return source.ended; }, std::chrono::seconds(100)));
    cave.Dispose();
    source.Dispose();
    kelvane::render::DisposeAllTemps();

    const MediaInfo wet = ProbeMedia(out);
    ASSERT_EQ(wet.channels, 2);
    const int64_t latency = 4096;
    auto rms = [&](int64_t from, int64_t count) {
        double sum = 0;
        int64_t n = 0;
        for (int64_t f = from; f < from + count && f < wet.Frames(); ++f, ++n) {
            const double v = wet.samples[static_cast<size_t>(2 * f)];
            sum += v * v;
        }
        // Level in dB of the mean square of channel 0 over the window, with 1e-9 keeping log10
        // finite on silence; -200 when the window holds no frames.
        return n > 0 ? 10.0 * std::log10(sum / static_cast<double>(n) + 1e-9) : -200.0;
    };
    // 13230 frames is 0.3 s at 44100 Hz. Windows start 0.2 s (8820) and 1.2 s (52920) after the
    // last word, shifted by the one-block latency of 4096 frames.
    const int64_t window = 13230;
    const double speech = rms(latency, speechEnd);
    const double early = rms(latency + speechEnd + 8820, window);  // 0.2 s after the last word
    const double late = rms(latency + speechEnd + 52920, window);  // 1.2 s after it
    ASSERT_GE(wet.Frames(), latency + speechEnd + 52920 + window);
    // Where the input is silent the cave still rings, and it fades slowly: about 2 to 6 s to -60 dB.
    EXPECT_GT(early, speech - 30.0) << "speech " << speech << " dB, tail " << early << " dB";
    // The windows are 1 s apart, so this is dB lost per second; 10 to 30 dB/s means reaching -60
    // dB in 2 to 6 s.
    const double decayPerSecond = early - late;
    EXPECT_GT(decayPerSecond, 10.0) << early << " -> " << late;
    EXPECT_LT(decayPerSecond, 30.0) << early << " -> " << late;
}

}  // namespace
