/*
 * Tests AudioMixer's FFmpeg filter graph. Init builds the graph from up to two CaptureFormats and
 * an AAC context; addMicrophone and addSpeaker push 4096-byte planar 16-bit chunks of 1024 stereo
 * frames; pullFrame and releaseFrame take out encoder-shaped frames. Filters are looked up by name
 * to see which graph each source mix built. Output levels are measured from sine tones, and
 * FFmpeg's error-level log is captured through a callback to count push failures.
 */
#include <gtest/gtest.h>

#include "vistrel/engine/AudioMixer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "vistrel/engine/tests/AudioTestKit.h"

namespace vistrel {
namespace {

using testing::AacContext;
using testing::AmplitudeAt;

// For 2 channels at 44100 Hz this gives blockAlign 4 and 176400 bytes per second.
CaptureFormat Format(int rate, int channels) {
    return CaptureFormat{rate, static_cast<int16_t>(channels), 16, channels * 2, channels * 2 * rate};
}

// One planar 16-bit chunk of 1024 frames of a sine, continuing from frame `start`.
std::vector<uint8_t> PlanarSine(double frequency, double amplitude, int rate, int channels, int64_t start) {
    // Planar layout: channel c's 1024 samples start at c × 1024. Passing start keeps the phase
    // continuous from one chunk to the next.
    std::vector<int16_t> samples(static_cast<size_t>(1024 * channels));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 1024; ++i)
            samples[static_cast<size_t>(c * 1024 + i)] = static_cast<int16_t>(std::lround(
                amplitude * 32767 * std::sin(2 * M_PI * frequency * static_cast<double>(start + i) / rate)));
    return testing::Frames16(samples);
}

// FFmpeg's log lines at error level, collected while a test runs.
std::mutex gLogLock;
std::vector<std::string> gErrors;
// FFmpeg's lower level numbers are the more severe ones, so this keeps errors and worse; vsnprintf
// cuts longer lines to 1023 characters.
void CollectLog(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) return;
    char line[1024];
    std::vsnprintf(line, sizeof(line), format, args);
    // The same lock guards the test's reading of gErrors.
    std::lock_guard<std::mutex> guard(gLogLock);
    gErrors.push_back(line);
}

class AudioMixerTest : public testing::LoggedTest {
  protected:
    AacContext aac{44100};
    AudioMixer mixer;
    AVFrame* frame = av_frame_alloc();

    void SetUp() override {
        LoggedTest::SetUp();
        gErrors.clear();
        av_log_set_callback(&CollectLog);
    }
    void TearDown() override {
        // The default callback is restored before the frame is freed, so no later FFmpeg log line
        // reaches this test's collector.
        av_log_set_callback(&av_log_default_callback);
        av_frame_free(&frame);
        LoggedTest::TearDown();
    }

    // Left channel of every frame the sink gives, each checked for the encoder's shape.
    std::vector<float> PullAll() {
        std::vector<float> left;
        // Pulls until pullFrame returns nonzero. It reads nb_samples floats from data[0], which is
        // the left channel when the sample format is planar, and releases each frame after
        // copying.
        while (mixer.pullFrame(frame) == 0) {
            EXPECT_EQ(frame->nb_samples, 1024);
            EXPECT_EQ(frame->format, aac.context->sample_fmt);
            EXPECT_EQ(frame->sample_rate, 44100);
            EXPECT_EQ(frame->ch_layout.nb_channels, 2);
            const auto* samples = reinterpret_cast<const float*>(frame->data[0]);
            left.insert(left.end(), samples, samples + frame->nb_samples);
            mixer.releaseFrame(frame);
        }
        return left;
    }

    // Looks up a filter instance in the mixer's graph by its name.
    bool HasFilter(const char* name) { return avfilter_graph_get_filter(mixer.graph(), name) != nullptr; }
};

TEST_F(AudioMixerTest, OneSourceAloneMicrophoneDoubledSpeakerUnchanged) {
    struct Case {
        bool microphone;
        double gain;
        std::vector<const char*> present, absent;
    };
    for (const Case& c : {Case{true, 2.0, {"src0", "mic_gain", "sink"}, {"src1", "amix", "volume"}},
                          Case{false, 1.0, {"src1", "sink"}, {"src0", "mic_gain", "amix", "volume"}}}) {
        SCOPED_TRACE(c.microphone ? "microphone" : "speaker");
        const CaptureFormat format = Format(44100, 2);
        ASSERT_EQ(mixer.init(aac.context, c.microphone ? &format : nullptr, c.microphone ? nullptr : &format),
                  0);
        for (const char* name : c.present) EXPECT_TRUE(HasFilter(name)) << name;
        for (const char* name : c.absent) EXPECT_FALSE(HasFilter(name)) << name;
        std::vector<float> out;
        for (int64_t chunk = 0; chunk < 40; ++chunk) {
            const auto planar = PlanarSine(440, 0.2, 44100, 2, chunk * 1024);
            // 4096 bytes are 1024 frames × 2 channels × 2 bytes.
            ASSERT_EQ(c.microphone ? mixer.addMicrophone(planar.data(), 4096)
                                   : mixer.addSpeaker(planar.data(), 4096),
                      0);
            const std::vector<float> pulled = PullAll();
            out.insert(out.end(), pulled.begin(), pulled.end());
        }
        // Source and output share 44100 Hz, so 40 chunks give exactly 40 × 1024 samples.
        EXPECT_EQ(out.size(), 40u * 1024);
        EXPECT_NEAR(AmplitudeAt(out, 440, 44100), 0.2 * c.gain, 0.01);
        // Releasing lets the next case build a new graph on the same mixer.
        mixer.release();
    }
    EXPECT_NE(LogText().find("===================== Succeed Initialize audio mixer"), std::string::npos);
}

TEST_F(AudioMixerTest, BothSourcesKeepTheSpeakerLevelAndDoubleTheMicrophone) {
    const CaptureFormat microphone = Format(44100, 2), speaker = Format(48000, 2);
    ASSERT_EQ(mixer.init(aac.context, &microphone, &speaker), 0);
    for (const char* name : {"src0", "mic_gain", "src1", "amix", "volume", "sink"})
        EXPECT_TRUE(HasFilter(name));
    // The 48 kHz speaker's chunks become 940 or 941 samples at 44.1 kHz, regrouped by 1024.
    EXPECT_EQ(mixer.speaker()->outSamples(), 941);
    // The microphone already runs at the output rate, so its chunks keep 1024 samples.
    EXPECT_EQ(mixer.microphone()->outSamples(), 1024);

    std::vector<float> out;
    int64_t speakerFrames = 0;
    for (int64_t chunk = 0; chunk < 80; ++chunk) {
        const auto mic = PlanarSine(300, 0.1, 44100, 2, chunk * 1024);
        ASSERT_EQ(mixer.addMicrophone(mic.data(), 4096), 0);
        // Keep the speaker's time in step with the microphone's.
        while (speakerFrames * 44100 <= chunk * 1024 * 48000) {
            const auto spk = PlanarSine(1000, 0.3, 48000, 2, speakerFrames);
            ASSERT_EQ(mixer.addSpeaker(spk.data(), 4096), 0);
            speakerFrames += 1024;
        }
        const std::vector<float> pulled = PullAll();
        out.insert(out.end(), pulled.begin(), pulled.end());
    }
    ASSERT_GT(out.size(), 40u * 1024);
    // The first 4096 samples are skipped while the mix settles.
    const std::vector<float> settled(out.begin() + 4096, out.end());
    // The microphone's 0.1 is doubled to 0.2; the speaker's 0.3 is kept as it is.
    EXPECT_NEAR(AmplitudeAt(settled, 300, 44100), 0.2, 0.01);
    EXPECT_NEAR(AmplitudeAt(settled, 1000, 44100), 0.3, 0.01);
    EXPECT_EQ(mixer.microphoneFrames(), 80);
}

TEST_F(AudioMixerTest, ARefusedPushLogsOnceForItsChunkAndLaterChunksPass) {
    const CaptureFormat speaker = Format(44100, 2);
    ASSERT_EQ(mixer.init(aac.context, nullptr, &speaker), 0);
    const auto chunk = PlanarSine(440, 0.2, 44100, 2, 0);
    // Exactly one push is refused, so only the first addSpeaker fails.
    mixer.refuseNextPushesForTest(1);
    EXPECT_EQ(mixer.addSpeaker(chunk.data(), 4096), -1);
    EXPECT_EQ(mixer.speakerFrames(), 0);
    EXPECT_EQ(mixer.addSpeaker(chunk.data(), 4096), 0);
    EXPECT_EQ(mixer.addSpeaker(chunk.data(), 4096), 0);
    // The refused frame is dropped; the recording goes on with the next ones.
    EXPECT_EQ(mixer.speakerFrames(), 2);
    std::lock_guard<std::mutex> guard(gLogLock);
    ASSERT_EQ(gErrors.size(), 1u);
    // One error line for the refused chunk, and none for the two that passed.
    EXPECT_EQ(gErrors[0], "Error while feeding the audio filtergraph\n");
}

TEST_F(AudioMixerTest, NoSourceOrAnUnusableFormatFailsAndLeavesNothingBuilt) {
    // With no source, init fails and leaves no graph behind.
    EXPECT_LT(mixer.init(aac.context, nullptr, nullptr), 0);
    EXPECT_EQ(mixer.graph(), nullptr);
    // A sample rate of 0 also fails and leaves no graph.
    const CaptureFormat broken = Format(0, 2);
    EXPECT_LT(mixer.init(aac.context, &broken, nullptr), 0);
    EXPECT_EQ(mixer.graph(), nullptr);
    // Without a graph, pushing a chunk gives AVERROR(EINVAL).
    EXPECT_EQ(mixer.addMicrophone(nullptr, 0), AVERROR(EINVAL));
}

}  // namespace
}  // namespace vistrel
