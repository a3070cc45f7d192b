// The audio path against a private sound server, through the real encoder into a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pulse/testing/PulseServerFixture.h"
#include "platform/pulse/testing/SoundTools.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/ScratchDir.h"
#include "vistrel/engine/AudioDrain.h"
#include "vistrel/engine/AudioManager.h"
#include "vistrel/engine/Encoder.h"
#include "vistrel/engine/HResult.h"
#include "vistrel/engine/Log.h"
#include "vistrel/engine/PauseGate.h"
#include "vistrel/engine/RecordingClock.h"
#include "vistrel/engine/Silence.h"
#include "vistrel/engine/tests/AudioTestKit.h"

namespace vistrel {
namespace {

using platform::pulse::testing::NoPulseServerTest;
using platform::pulse::testing::Pactl;
using platform::pulse::testing::PulseTestServer;
using platform::pulse::testing::RecorderPulseTest;
using platform::pulse::testing::TonePlayer;
using platform::testing::ChildProcess;
using platform::testing::OnPath;
using testing::AmplitudeAt;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program to its end; its standard output, or "" when it failed.
std::string RunProgram(const std::vector<std::string>& argv, const std::string& outputPath) {
    ChildProcess child;
    std::string error;
    if (!child.Start(argv, {"PATH=/usr/local/bin:/usr/bin:/bin"}, outputPath, &error, outputPath + ".err"))
        return "";
    if (!child.WaitForExit(std::chrono::seconds(60)) || child.ExitCode() != 0) return "";
    return ReadText(outputPath);
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Records with the pieces the recorder drives: the encoder, the audio manager and the drain.
class AudioRecordingTest : public RecorderPulseTest {
  protected:
    std::string dir;
    std::string video;
    Encoder encoder;
    AudioManager manager;
    PauseGate gate;
    AudioDrainThread drain;
    std::atomic<bool> stopping{false};

    void SetUp() override {
        RecorderPulseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(OnPath("ffmpeg") && OnPath("ffprobe")) << "ffmpeg is missing (Debian package ffmpeg)";
        ASSERT_TRUE(TonePlayer::Installed()) << "pacat is missing (Debian package pulseaudio-utils)";
        dir = server.Dir();
        video = dir + "/out.mp4";
        SetLogPath(dir + "/log.txt");
        EnableLog(true);
    }
    void TearDown() override {
        stopping = true;
        manager.stop();
        drain.join();
        manager.releaseDevices();
        encoder.finish();
        EnableLog(false);
        SetLogPath("none");
        RecorderPulseTest::TearDown();
    }

    void Play(TonePlayer& player, const char* sink, double frequency, double amplitude, int rate) {
        std::string error;
        ASSERT_TRUE(player.Start(server, sink, frequency, amplitude, rate, 2, 30.0, &error)) << error;
    }

    // Opens both devices and the file, then starts the recording as the recorder does.
    void StartRecording(double denoiseLevel = 0.0) {
        manager.setDenoise(denoiseLevel > 0.0, denoiseLevel);
        ASSERT_EQ(manager.openMicrophone(), kOk);
        ASSERT_EQ(manager.openSpeaker(), kOk);
        const int rate =
            std::min(manager.microphone()->format().sampleRate, manager.speaker()->format().sampleRate);
        ASSERT_EQ(encoder.open(video, false, true, 30, 0, 0, 0, rate), 0);
        ASSERT_EQ(manager.init(encoder.audioCodec()), kOk);
        manager.setPauseGate(&gate);
        encoder.resetCounters();
        ASSERT_EQ(manager.start(), kOk);
        drain.start(&manager, &encoder, &gate, [this] { return stopping.load(); });
    }

    void StopRecording() {
        stopping = true;
        manager.stop();
        drain.join();
        manager.releaseDevices();
        encoder.finish();
        // A testing aid: VISTREL_TEST_KEEP names a folder that keeps each recording for listening.
        if (const char* keep = std::getenv("VISTREL_TEST_KEEP"); keep != nullptr && *keep != '\0') {
            const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::error_code ignored;
            std::filesystem::copy_file(video, std::string(keep) + "/" + name + ".mp4",
                                       std::filesystem::copy_options::overwrite_existing, ignored);
        }
    }

    // Levels per 100 ms (whole cycles of 300 Hz, 1, 2.5 and 4 kHz).
    static std::vector<double> Levels(const std::vector<float>& left, double frequency) {
        std::vector<double> levels;
        for (size_t at = 4410; at + 2 * 4410 <= left.size(); at += 4410)
            levels.push_back(AmplitudeAt(left, at, at + 4410, frequency, 44100));
        return levels;
    }
    static double Median(std::vector<double> levels) {
        std::sort(levels.begin(), levels.end());
        return levels.empty() ? 0.0 : levels[levels.size() / 2];
    }

    // The file's sound as floats of the left channel at 44100 Hz.
    std::vector<float> DecodedLeft() {
        const std::string raw = dir + "/decoded.raw";
        RunProgram({"ffmpeg", "-v", "error", "-y", "-i", video, "-f", "f32le", "-acodec", "pcm_f32le", "-ac",
                    "2", raw},
                   dir + "/ffmpeg.out");
        const std::string bytes = ReadText(raw);
        std::vector<float> left(bytes.size() / 8);
        for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], bytes.data() + i * 8, 4);
        return left;
    }
};

TEST_F(AudioRecordingTest, BothTonesAreRecordedAtTheirLevelsAndThePauseLeavesNothing) {
    // Microphone 300 Hz at 0.15 (doubled by the mixer), speaker 1 kHz at 0.25 (kept).
    TonePlayer microphoneTone, speakerTone, pauseTone;
    Play(microphoneTone, PulseTestServer::kMicrophoneSink, 300, 0.15 * 32767, 44100);
    Play(speakerTone, PulseTestServer::kSpeakerSink, 1000, 0.25 * 32767, 48000);
    const std::string source = std::string(PulseTestServer::kMicrophoneSink) + ".monitor";
    ASSERT_TRUE(Pactl(server, {"set-source-volume", source, "50%"}));

    ASSERT_NO_FATAL_FAILURE(StartRecording());
    std::string volume;
    ASSERT_TRUE(Pactl(server, {"get-source-volume", source}, &volume));
    EXPECT_NE(volume.find("100%"), std::string::npos) << volume;
    // The silence renderer plays on the speaker while recording.
    std::string inputs;
    ASSERT_TRUE(Pactl(server, {"list", "sink-inputs"}, &inputs));
    EXPECT_NE(inputs.find("media.name = \"Silence\""), std::string::npos) << inputs;
    EXPECT_TRUE(manager.silenceRunning());
    EXPECT_FALSE(manager.speaker()->fillGaps());

    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Pause for 2 s while a 2.5 kHz tone plays into the speaker.
    // In the recorder's order: the clock stops with the gate, and runs again before the sound does.
    gate.close();
    recordingClock().pause();
    manager.pause();
    Play(pauseTone, PulseTestServer::kSpeakerSink, 2500, 0.3 * 32767, 48000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    pauseTone.Stop();
    ASSERT_TRUE(WaitFor([&] { return !pauseTone.Running(); }));
    recordingClock().resume();
    manager.resume();
    gate.open();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int64_t recordedMs = recordingClock().elapsed();
    StopRecording();

    const std::string probe = RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels:format=duration",
         "-of", "default=noprint_wrappers=1", video},
        dir + "/probe.out");
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=44100"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;

    const std::vector<float> left = DecodedLeft();
    const double seconds = static_cast<double>(left.size()) / 44100;
    // As long as the recorded time, within the server's round trips for pause and resume and
    // what was in flight at the end (generous: the machine may be busy).
    EXPECT_NEAR(seconds * 1000, static_cast<double>(recordedMs), 500) << probe;
    ASSERT_GT(left.size(), 44100u * 2);
    // Levels per 100 ms (whole cycles of every tone): the pause joins two stretches of
    // each tone at another phase, so one measure over the whole file would read low.
    EXPECT_NEAR(Median(Levels(left, 300)), 0.30, 0.03);    // the microphone, doubled
    EXPECT_NEAR(Median(Levels(left, 1000)), 0.25, 0.025);  // the speaker, kept
    // Nothing of the pause anywhere in the file.
    const std::vector<double> pauseLevels = Levels(left, 2500);
    EXPECT_LT(*std::max_element(pauseLevels.begin(), pauseLevels.end()), 0.01);
    // No silent holes: the speaker's tone is in every 100 ms but the one where the pause joins
    // (at least half of each; a busy machine can starve the tone players for some milliseconds).
    std::vector<double> speakerLevels = Levels(left, 1000);
    std::sort(speakerLevels.begin(), speakerLevels.end());
    EXPECT_GT(speakerLevels[1], 0.12);
}

TEST_F(AudioRecordingTest, TheNoiseFilterRemovesAHighMicrophoneToneAndKeepsALowOne) {
    TonePlayer low, high;
    Play(low, PulseTestServer::kMicrophoneSink, 300, 0.15 * 32767, 44100);
    Play(high, PulseTestServer::kMicrophoneSink, 4000, 0.15 * 32767, 44100);
    ASSERT_NO_FATAL_FAILURE(StartRecording(0.4));
    ASSERT_NE(manager.noiseFilter(), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    StopRecording();
    const std::vector<float> left = DecodedLeft();
    ASSERT_GT(left.size(), 44100u);
    // Doubled by the mixer; the short filter passes 300 Hz at about 0.62.
    EXPECT_NEAR(Median(Levels(left, 300)), 0.30 * 0.62, 0.04);
    EXPECT_LT(Median(Levels(left, 4000)), 0.01);
}

TEST_F(AudioRecordingTest, AKilledServerEndsTheThreadsAndTheFileIsStillComplete) {
    TonePlayer speakerTone;
    Play(speakerTone, PulseTestServer::kSpeakerSink, 1000, 0.25 * 32767, 48000);
    ASSERT_NO_FATAL_FAILURE(StartRecording());
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    server.Kill();
    ASSERT_TRUE(WaitFor(
        [&] { return ReadText(dir + "/log.txt").find("Capture speaker ended") != std::string::npos; }));
    const auto stopStarted = std::chrono::steady_clock::now();
    StopRecording();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStarted, std::chrono::seconds(20));
    const std::string probe = RunProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                          "default=noprint_wrappers=1:nokey=1", video},
                                         dir + "/probe.out");
    ASSERT_FALSE(probe.empty()) << "ffprobe cannot read the file";
    EXPECT_GT(std::stod(probe), 0.3);
}

TEST_F(RecorderPulseTest, SilencePlaysOnTheSpeakerUntilStopped) {
    SetLogPath(server.Dir() + "/log.txt");
    EnableLog(true);
    Silence silence;
    ASSERT_EQ(silence.start(), kOk);
    std::string inputs;
    ASSERT_TRUE(Pactl(server, {"list", "short", "sink-inputs"}, &inputs));
    EXPECT_NE(inputs.find("s16le 2ch 48000Hz"), std::string::npos) << inputs;
    EXPECT_EQ(silence.stop(), 0);
    ASSERT_TRUE(Pactl(server, {"list", "short", "sink-inputs"}, &inputs));
    EXPECT_EQ(inputs, "");
    const std::string log = ReadText(server.Dir() + "/log.txt");
    for (const char* entry :
         {"====================== Start silence thread =====================", "Get default device",
          "Create silence thread",
          "================== Play silence thread ====================", "Register playback",
          "Start fill zero loop", "================== End silence thread ===================="})
        EXPECT_NE(log.find(entry), std::string::npos) << entry;
    EnableLog(false);
    SetLogPath("none");
}

TEST_F(NoPulseServerTest, WithoutAServerDevicesAndSilenceFailAtOnceWithTheirEntries) {
    platform::testing::ScratchDir scratch("audio");
    SetLogPath(scratch.File("log.txt"));
    EnableLog(true);
    const auto started = std::chrono::steady_clock::now();
    AudioManager manager;
    EXPECT_EQ(manager.openMicrophone(), kFail);
    EXPECT_EQ(manager.openSpeaker(), kFail);
    Silence silence;
    EXPECT_EQ(silence.start(), kFail);
    EXPECT_EQ(silence.stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    const std::string log = ReadText(scratch.File("log.txt"));
    for (const char* entry : {"Try to open default microphone device", "Can't create IMMDeviceEnumerator",
                              "Failed open default speaker device", "get_def_device failed: hr = 0x80004005"})
        EXPECT_NE(log.find(entry), std::string::npos) << entry;
    EnableLog(false);
    SetLogPath("none");
}

}  // namespace
}  // namespace vistrel
