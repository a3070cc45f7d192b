/*
 * Drives CaptureStream against a test sound server: tones are played into two sinks and read back
 * to check device format, frequency and peak, and pause and resume, device volume, a killed server
 * and a missing server are exercised. Every read goes through Read with the Collect callback,
 * which appends to a Recorded and turns a null data pointer into zero samples, so holes still
 * count toward the frame total. ReadFrames loops until enough interleaved samples have arrived.
 * FrequencyOf and PeakOfChannel then measure only the second half of what was read. A
 * parameterised suite starts servers whose microphone has different rates and channel counts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/pulse/CaptureStream.h"
#include "platform/pulse/testing/PulseServerFixture.h"
#include "platform/pulse/testing/SoundTools.h"

using namespace platform::pulse;
using platform::pulse::testing::NoPulseServerTest;
using platform::pulse::testing::Pactl;
using platform::pulse::testing::PulseServerTest;
using platform::pulse::testing::PulseTestServer;
using platform::pulse::testing::RecorderPulseTest;
using platform::pulse::testing::TonePlayer;

namespace {

// Everything a capture delivered, as interleaved 16-bit samples; holeBytes counts the bytes
// reported as holes, which also appear in samples as zeros.
struct Recorded {
    std::vector<int16_t> samples;
    int64_t holeBytes = 0;
};

// Read callback with user pointing at a Recorded. Halving bytes counts 16-bit samples: 400 bytes
// of data append 200 samples, and a 400-byte hole appends 200 zeros so later samples keep their
// place in time.
void Collect(void* user, const void* data, int64_t bytes) {
    auto* recorded = static_cast<Recorded*>(user);
    if (data == nullptr) {
        recorded->holeBytes += bytes;
        recorded->samples.insert(recorded->samples.end(), static_cast<size_t>(bytes / 2), 0);
        return;
    }
    const auto* samples = static_cast<const int16_t*>(data);
    recorded->samples.insert(recorded->samples.end(), samples, samples + bytes / 2);
}

// Reads until `frames` frames arrived; fails on a stream error or after a generous limit.
Recorded ReadFrames(CaptureStream& stream, int64_t frames) {
    Recorded recorded;
    // Thirty seconds is far beyond any expected read, so only a stalled stream reaches it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The target is in samples, frames times channels: 22050 stereo frames need 44100 samples.
    while (static_cast<int64_t>(recorded.samples.size()) < frames * stream.DeviceFormat().channels) {
        const int64_t taken = stream.Read(&Collect, &recorded);
        EXPECT_GE(taken, 0) << DescribeStreamResult(static_cast<int32_t>(taken));
        // A negative result is an error code; stopping on it, or at the deadline, keeps a failing
        // stream from hanging the test.
        if (taken < 0 || std::chrono::steady_clock::now() > until) break;
        // The short sleep lets the server deliver more instead of spinning on empty reads.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return recorded;
}

// Peak of one channel over the last half of what was read (past any start-up ramp).
int PeakOfChannel(const std::vector<int16_t>& samples, int channels, int channel) {
    int peak = 0;
    // Starts halfway through the samples, offset by the channel number, and steps by the channel
    // count.
    for (size_t i = samples.size() / 2 + static_cast<size_t>(channel); i < samples.size();
         i += static_cast<size_t>(channels))
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

// Rising zero crossings per second of channel 0.
double FrequencyOf(const std::vector<int16_t>& samples, int channels, int rate) {
    int64_t crossings = 0;
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    // Each frame's channel-0 sample is compared with the previous frame's; a step from negative to
    // zero or above is counted once per cycle.
    for (size_t i = frames / 2 + 1; i < frames; ++i)
        if (samples[(i - 1) * static_cast<size_t>(channels)] < 0 &&
            samples[i * static_cast<size_t>(channels)] >= 0)
            ++crossings;
    // Divides by the frames in the second half: 150 crossings over 22050 frames at 44100 Hz give
    // 300 Hz.
    return static_cast<double>(crossings) * rate / static_cast<double>(frames - frames / 2);
}

class CaptureStreamTest : public RecorderPulseTest {
  protected:
    // ASSERT inside this void helper returns only from the helper, so a failed start does not stop
    // the calling test by itself.
    void Play(TonePlayer& player, const char* sink, double frequency, double amplitude, int rate) {
        ASSERT_TRUE(TonePlayer::Installed()) << "pacat is missing (Debian package pulseaudio-utils)";
        std::string error;
        ASSERT_TRUE(player.Start(server, sink, frequency, amplitude, rate, 2, 20.0, &error)) << error;
    }
};

TEST_F(CaptureStreamTest, MicrophoneAndSpeakerAreReadAs16BitAtTheirDeviceRates) {
    TonePlayer microphoneTone, speakerTone;
    // Each sink gets its own frequency and amplitude, so the two capture devices can be told apart
    // by what they read.
    Play(microphoneTone, PulseTestServer::kMicrophoneSink, 300.0, 8000.0, 44100);
    Play(speakerTone, PulseTestServer::kSpeakerSink, 1000.0, 12000.0, 48000);

    struct Case {
        CaptureDevice device;
        int rate;
        bool isFloat;
        double frequency;
        int amplitude;
    };
    // The microphone sits on a 44.1 kHz integer device and the speaker monitor on a 48 kHz float
    // device; both must be delivered as 16-bit at the device's rate.
    for (const Case& c : {Case{CaptureDevice::kDefaultInput, 44100, false, 300.0, 8000},
                          Case{CaptureDevice::kDefaultOutputMonitor, 48000, true, 1000.0, 12000}}) {
        SCOPED_TRACE(c.rate);
        CaptureStream stream;
        ASSERT_EQ(stream.Open(c.device, "test"), kStreamOk) << stream.LastServerError();
        EXPECT_EQ(stream.DeviceFormat().sampleRate, c.rate);
        EXPECT_EQ(stream.DeviceFormat().channels, 2);
        EXPECT_EQ(stream.DeviceFormat().isFloat, c.isFloat);
        EXPECT_EQ(stream.DeviceFormat().bitsPerSample, c.isFloat ? 32 : 16);
        EXPECT_EQ(stream.FrameBytes(), 4);  // 16-bit stereo whatever the device holds
        // Corked until started: nothing is recorded for us yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(stream.ReadableBytes(), 0);
        ASSERT_EQ(stream.Start(), kStreamOk);
        // Half a second at the device rate: 22050 frames at 44.1 kHz, 24000 at 48 kHz.
        const Recorded recorded = ReadFrames(stream, c.rate / 2);
        // A 2% tolerance: 300 Hz must measure between 294 and 306.
        EXPECT_NEAR(FrequencyOf(recorded.samples, 2, c.rate), c.frequency, c.frequency * 0.02);
        // Both channels must carry the played amplitude within 2%: 8000 means 7840 to 8160.
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR(PeakOfChannel(recorded.samples, 2, channel), c.amplitude, c.amplitude * 0.02);
    }
}

// Pause and Resume must discard what the server had queued for the stream, yet capture must
// continue afterwards.
TEST_F(CaptureStreamTest, ResumeDropsWhatWasRecordedBeforeThePause) {
    CaptureStream stream;
    ASSERT_EQ(stream.Open(CaptureDevice::kDefaultInput, "test"), kStreamOk);
    ASSERT_EQ(stream.Start(), kStreamOk);
    // Left unread, the server keeps recording for us.
    const int64_t secondBytes = 44100 * 4;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (stream.ReadableBytes() < secondBytes / 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(stream.ReadableBytes(), secondBytes / 2);

    ASSERT_EQ(stream.Pause(), kStreamOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(stream.Resume(), kStreamOk);
    // After resuming, less than a quarter second (44100 bytes) may be readable, far below the
    // 88200 or more queued before the pause.
    EXPECT_LT(stream.ReadableBytes(), secondBytes / 4);
    // And it records again.
    EXPECT_GE(static_cast<int64_t>(ReadFrames(stream, 4410).samples.size()), 4410 * 2);
}

// Lowers the microphone sink's monitor to 50% with pactl, then expects SetDeviceVolumeFull to
// raise it to 100%.
TEST_F(CaptureStreamTest, DeviceVolumeIsSetToFull) {
    const std::string source = std::string(PulseTestServer::kMicrophoneSink) + ".monitor";
    std::string volume;
    ASSERT_TRUE(Pactl(server, {"set-source-volume", source, "50%"}));
    ASSERT_TRUE(Pactl(server, {"get-source-volume", source}, &volume));
    ASSERT_NE(volume.find("50%"), std::string::npos) << volume;
    CaptureStream stream;
    ASSERT_EQ(stream.Open(CaptureDevice::kDefaultInput, "test"), kStreamOk);
    // The default input must be the monitor whose volume was lowered, or the volume check would
    // test a different device.
    EXPECT_EQ(stream.DeviceName(), source);
    ASSERT_EQ(stream.SetDeviceVolumeFull(), kStreamOk);
    ASSERT_TRUE(Pactl(server, {"get-source-volume", source}, &volume));
    EXPECT_NE(volume.find("100%"), std::string::npos) << volume;
    // The 50% text must be gone too, so a reply still listing one channel at 50% fails.
    EXPECT_EQ(volume.find("50%"), std::string::npos) << volume;
}

// After the server is killed, reads continue until one fails or 30 s pass; the first failure must
// be kStreamDisconnected, and later calls must report it too.
TEST_F(CaptureStreamTest, AServerThatGoesAwayFailsReadsWithoutHanging) {
    CaptureStream stream;
    ASSERT_EQ(stream.Open(CaptureDevice::kDefaultOutputMonitor, "test"), kStreamOk);
    ASSERT_EQ(stream.Start(), kStreamOk);
    server.Kill();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Recorded ignored;
    int64_t result = 0;
    // The loop ends on the first negative result, so result holds that code.
    while (result >= 0 && std::chrono::steady_clock::now() < until) {
        result = stream.Read(&Collect, &ignored);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(result, kStreamDisconnected);
    EXPECT_EQ(stream.ReadableBytes(), kStreamDisconnected);
    EXPECT_EQ(stream.Pause(), kStreamDisconnected);
}

// With no server, Open must fail at the connect step within 20 s and leave the stream closed; Read
// on it then reports kStreamNotOpen.
TEST_F(NoPulseServerTest, CaptureOpenFailsAtTheConnectStep) {
    CaptureStream stream;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(stream.Open(CaptureDevice::kDefaultInput, "test"), kStreamNoServer);
    EXPECT_EQ(stream.FailedStage(), CaptureOpenStage::kConnect);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    DefaultDevices devices;
    EXPECT_EQ(QueryDefaultDevices(&devices), kStreamNoServer);
    EXPECT_EQ(stream.Read(&Collect, nullptr), kStreamNotOpen);
}

// Devices the recorder refuses later (above 48 kHz, above 2 channels) are still
// described truthfully, and the default output is found with its format.
struct DeviceCase {
    int microphoneRate;
    int microphoneChannels;
};

// Builds each test's server from the parameter, so the microphone has the case's rate and channel
// count.
class CaptureDeviceFormats : public PulseServerTest, public ::testing::WithParamInterface<DeviceCase> {
  protected:
    PulseTestServer::Layout ServerLayout() const override {
        return PulseTestServer::RecorderLayout(GetParam().microphoneRate, GetParam().microphoneChannels);
    }
};

TEST_P(CaptureDeviceFormats, AreReportedAsTheDeviceHasThem) {
    CaptureStream stream;
    ASSERT_EQ(stream.Open(CaptureDevice::kDefaultInput, "test"), kStreamOk);
    EXPECT_EQ(stream.DeviceFormat().sampleRate, GetParam().microphoneRate);
    EXPECT_EQ(stream.DeviceFormat().channels, GetParam().microphoneChannels);
    // Capture frames are 16-bit, so a frame is two bytes per channel: 6 channels give 12.
    EXPECT_EQ(stream.FrameBytes(), 2 * GetParam().microphoneChannels);
    ASSERT_EQ(stream.Start(), kStreamOk);
    EXPECT_GT(ReadFrames(stream, 1024).samples.size(), 0u);

    DefaultDevices devices;
    ASSERT_EQ(QueryDefaultDevices(&devices), kStreamOk);
    // Whatever the microphone case, the default output stays the 48 kHz float speaker.
    EXPECT_EQ(devices.outputName, PulseTestServer::kSpeakerSink);
    EXPECT_EQ(devices.outputFormat.sampleRate, 48000);
    EXPECT_TRUE(devices.outputFormat.isFloat);
    EXPECT_EQ(devices.inputFormat.sampleRate, GetParam().microphoneRate);
}

// Cases cover a common rate, a rate above 48 kHz, six channels, and 16 kHz mono.
INSTANTIATE_TEST_SUITE_P(Table, CaptureDeviceFormats,
                         ::testing::Values(DeviceCase{44100, 2}, DeviceCase{96000, 2}, DeviceCase{48000, 6},
                                           DeviceCase{16000, 1}));

}  // namespace
