#pragma once

// Test support for whole recordings: a private X server and sound server together, a listener that
// writes down the recording's notifications, and ffprobe/ffmpeg on the finished file.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pulse/testing/PulseServerFixture.h"
#include "platform/pulse/testing/SoundTools.h"
#include "platform/testing/ChildProcess.h"
#include "platform/x11/testing/XvfbServer.h"
#include "vistrel/engine/ActionBus.h"
#include "vistrel/engine/Text.h"

namespace vistrel::testing {

using platform::pulse::testing::PulseTestServer;
using platform::pulse::testing::TonePlayer;
using platform::testing::ChildProcess;
using platform::testing::OnPath;

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program to its end; its standard output, or "" when it failed.
inline std::string Run(const std::vector<std::string>& argv, const std::string& outputPath) {
    ChildProcess child;
    std::string error;
    if (!child.Start(argv, {"PATH=/usr/local/bin:/usr/bin:/bin"}, outputPath, &error, outputPath + ".err"))
        return "";
    if (!child.WaitForExit(std::chrono::seconds(120)) || child.ExitCode() != 0) return "";
    return ReadAll(outputPath);
}

// What ffprobe says of a file: each stream's entries, and the container's duration (-1: unknown).
struct ProbeResult {
    std::vector<std::map<std::string, std::string>> streams;
    double duration = -1;
    std::string text;  // ffprobe's output, for messages
    std::string Stream(size_t index, const std::string& key) const {
        if (index >= streams.size()) return "";
        const auto found = streams[index].find(key);
        return found == streams[index].end() ? "" : found->second;
    }
};

inline ProbeResult Probe(const std::string& file) {
    ProbeResult result;
    result.text = Run({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                       "stream=index,codec_name,width,height,sample_rate,nb_read_packets:format=duration",
                       "-of", "default=noprint_wrappers=1", file},
                      file + ".probe");
    std::istringstream lines(result.text);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "index") result.streams.emplace_back();
        if (key == "duration" && value != "N/A") {
            result.duration = std::strtod(value.c_str(), nullptr);
        } else if (!result.streams.empty()) {
            result.streams.back()[key] = value;
        }
    }
    return result;
}

// The file's sound, mixed to one channel, as floats at `rate`.
inline std::vector<float> DecodedSound(const std::string& file, int rate = 44100) {
    const std::string raw = file + ".raw";
    Run({"ffmpeg", "-v", "error", "-y", "-i", file, "-vn", "-f", "f32le", "-acodec", "pcm_f32le", "-ac", "1",
         "-ar", std::to_string(rate), raw},
        file + ".ffmpeg");
    const std::string bytes = ReadAll(raw);
    std::vector<float> samples(bytes.size() / 4);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

// The median level of one frequency over 100 ms windows (a pause joins a tone at another phase).
double MedianLevel(const std::vector<float>& samples, double frequency, int rate = 44100);

// Writes down every recording notification as "id" or "id:payload".
class RecordingEvents : public IActionListener {
  public:
    explicit RecordingEvents(ActionBus& bus) {
        for (int id : {action::CaptureMicrophoneChanged, action::CapturePlaybackChanged,
                       action::CaptureRectChanged, action::RecordingStarted, action::RecordingPaused,
                       action::RecordingResumed, action::RecordingStopping, action::RecordingPrepared,
                       action::ShowAlert, action::ShowAlertWithAction})
            bus.bind(id, this);
    }
    void onAction(int action, void* payload) override;

    bool Saw(const std::string& event) const {
        for (const std::string& e : seen)
            if (e == event) return true;
        return false;
    }

    std::vector<std::string> seen;
    std::function<void()> alertCallback;  // the last ShowAlertWithAction's
};

// A private X server and sound server for one test, both reached through this process's environment.
class DesktopRecordingTest : public platform::pulse::testing::RecorderPulseTest {
  protected:
    platform::x11::testing::XvfbServer xvfb;
    std::unique_ptr<platform::x11::testing::ScopedDisplay> display;

    void SetUp() override;
    void TearDown() override;

    // A tone into one of the server's sinks for the rest of the test, at the sink's own rate (the
    // server would switch an idle sink to a player's other rate).
    void Play(TonePlayer& player, const char* sink, double frequency, double amplitude) {
        const int rate = std::string(sink) == PulseTestServer::kMicrophoneSink ? 44100 : 48000;
        std::string error;
        ASSERT_TRUE(player.Start(server, sink, frequency, amplitude * 32767, rate, 2, 120.0, &error))
            << error;
    }
};

}  // namespace vistrel::testing
