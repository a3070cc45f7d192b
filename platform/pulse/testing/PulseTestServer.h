#pragma once

// Test support: a private sound server with a null output device, started and
// stopped by the test that needs it, and a recorder of what reaches that device.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testing/ChildProcess.h"

namespace platform::pulse::testing {

using platform::testing::ChildProcess;
using platform::testing::OnPath;

// A sound server of its own: a private runtime folder and home, a native-protocol
// socket in that folder, and a 44100 Hz stereo null device as the default output.
class PulseTestServer {
  public:
    static constexpr const char* kSinkName = "tonmorph_test";
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    static bool Installed() { return OnPath("pulseaudio"); }

    PulseTestServer() = default;
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;
    ~PulseTestServer() {
        Stop();
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    // One null output device; its monitor is a source of the same name plus ".monitor".
    struct NullSink {
        std::string name;
        int rate = 44100;
        std::string format = "s16le";  // as the server spells it: s16le, float32le, ...
        int channels = 2;
        std::string channelMap = "front-left,front-right";
    };
    struct Layout {
        std::vector<NullSink> sinks;
        std::string defaultSink;
        std::string defaultSource;  // empty: the server's choice
    };

    // The playback tests' device: one 44100 Hz 16-bit stereo output.
    static Layout DefaultLayout() {
        return Layout{
            {NullSink{kSinkName, kRate, "s16le", kChannels, "front-left,front-right"}}, kSinkName, ""};
    }

    // The recorder's devices: a speaker (48 kHz float stereo, the default output) and a
    // microphone stand-in, a second output whose monitor is the default input, so a
    // test plays a known tone into either.
    static constexpr const char* kSpeakerSink = "vistrel_speaker";
    static constexpr const char* kMicrophoneSink = "vistrel_microphone";
    static Layout RecorderLayout(int microphoneRate = 44100, int microphoneChannels = 2,
                                 int speakerRate = 48000, int speakerChannels = 2) {
        return Layout{
            {NullSink{kSpeakerSink, speakerRate, "float32le", speakerChannels, ChannelMap(speakerChannels)},
             NullSink{kMicrophoneSink, microphoneRate, "s16le", microphoneChannels,
                      ChannelMap(microphoneChannels)}},
            kSpeakerSink,
            std::string(kMicrophoneSink) + ".monitor"};
    }
    static std::string ChannelMap(int channels) {
        if (channels == 1) return "mono";
        if (channels == 6) return "front-left,front-right,rear-left,rear-right,front-center,lfe";
        return "front-left,front-right";
    }

    // Returns once the server accepts connections.
    bool Start(std::string* error) { return Start(DefaultLayout(), error); }

    bool Start(const Layout& layout, std::string* error) {
        // Kept short: a socket path may not exceed about a hundred bytes.
        char pattern[] = "/tmp/tonmorph-pulse-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            *error = std::string("mkdtemp: ") + std::strerror(errno);
            return false;
        }
        dir_ = pattern;
        const std::string runtime = dir_ + "/runtime";
        const std::string home = dir_ + "/home";
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(home);
        chmod(runtime.c_str(), 0700);
        socket_ = runtime + "/native";
        {
            std::ofstream script(dir_ + "/test.pa");
            script << "load-module module-native-protocol-unix socket=" << socket_ << " auth-anonymous=1\n";
            for (const NullSink& sink : layout.sinks) {
                script << "load-module module-null-sink sink_name=" << sink.name << " rate=" << sink.rate
                       << " format=" << sink.format << " channels=" << sink.channels << " channel_map="
                       << sink.channelMap
                       // A rewind would replace audio the monitor has already recorded as silence.
                       << " norewinds=1\n";
            }
            if (!layout.defaultSink.empty()) script << "set-default-sink " << layout.defaultSink << "\n";
            if (!layout.defaultSource.empty())
                script << "set-default-source " << layout.defaultSource << "\n";
        }
        // As root the server warns but runs; --system=no keeps it a per-user server in our folders.
        const std::vector<std::string> argv = {"pulseaudio",
                                               "-n",
                                               "--daemonize=no",
                                               "--exit-idle-time=-1",
                                               "--disallow-exit",
                                               "--use-pid-file=no",
                                               "--system=no",
                                               "--realtime=no",
                                               "--high-priority=no",
                                               "--log-target=stderr",
                                               "-F",
                                               dir_ + "/test.pa"};
        const std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home,
                                              "XDG_RUNTIME_DIR=" + runtime,
                                              "XDG_CONFIG_HOME=" + home + "/.config"};
        if (!server_.Start(argv, env, LogPath(), error)) return false;

        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Accepts()) {
            if (!server_.Running()) {
                *error = "the sound server ended at start:\n" + Log();
                return false;
            }
            if (std::chrono::steady_clock::now() > until) {
                *error = "the sound server did not open its socket:\n" + Log();
                server_.Kill();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void Stop() { server_.Terminate(); }
    void Kill() { server_.Kill(); }
    void Pause() { server_.Send(SIGSTOP); }
    void Resume() { server_.Send(SIGCONT); }
    bool Running() { return server_.Running(); }

    std::string Address() const { return "unix:" + socket_; }
    std::string Monitor() const { return std::string(kSinkName) + ".monitor"; }
    std::string CookiePath() const { return dir_ + "/cookie"; }
    const std::string& Dir() const { return dir_; }
    std::string LogPath() const { return dir_ + "/server.log"; }
    std::string Log() const {
        std::ifstream in(LogPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // What a client process needs to reach this server and nothing else.
    std::vector<std::string> ClientEnvironment() const {
        return {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + dir_ + "/home", "PULSE_SERVER=" + Address(),
                "PULSE_COOKIE=" + CookiePath()};
    }

  private:
    bool Accepts() const {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_.c_str(), sizeof(address.sun_path) - 1);
        const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        close(fd);
        return ok;
    }

    std::string dir_;
    std::string socket_;
    ChildProcess server_;
};

// Points this process's sound clients at a server (or at nothing) while it lives.
// Changes the environment: create it while no other thread of the test runs.
class ScopedPulseEnvironment {
  public:
    ScopedPulseEnvironment(const std::string& server, const std::string& cookie) {
        Set("PULSE_SERVER", server);
        Set("PULSE_COOKIE", cookie);
    }
    ~ScopedPulseEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }
    ScopedPulseEnvironment(const ScopedPulseEnvironment&) = delete;
    ScopedPulseEnvironment& operator=(const ScopedPulseEnvironment&) = delete;

  private:
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Records the null device's monitor as raw signed 16-bit PCM at the device's rate.
class MonitorRecorder {
  public:
    static bool Installed() { return OnPath("parec"); }

    // Returns once recorded bytes arrive (the monitor of an idle device records zeros).
    bool Start(const PulseTestServer& server, std::string* error) {
        path_ = server.Dir() + "/monitor.raw";
        const std::vector<std::string> argv = {"parec",
                                               "--device=" + server.Monitor(),
                                               "--raw",
                                               "--format=s16le",
                                               "--rate=" + std::to_string(PulseTestServer::kRate),
                                               "--channels=" + std::to_string(PulseTestServer::kChannels),
                                               "--latency-msec=10"};
        const std::string log = server.Dir() + "/parec.log";
        if (!recorder_.Start(argv, server.ClientEnvironment(), path_, error, log)) return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code ec;
        while (!std::filesystem::exists(path_, ec) || std::filesystem::file_size(path_, ec) == 0) {
            if (!recorder_.Running()) {
                std::ifstream in(log);
                std::stringstream text;
                text << in.rdbuf();
                *error = "parec ended at start: " + text.str();
                return false;
            }
            if (std::chrono::steady_clock::now() > until) {
                *error = "parec recorded nothing";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    void Stop() { recorder_.Terminate(SIGINT); }

    // Interleaved samples recorded so far.
    std::vector<int16_t> Samples() const {
        const std::string bytes = ReadAll();
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

  private:
    std::string ReadAll() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string path_;
    ChildProcess recorder_;
};

}  // namespace platform::pulse::testing

namespace platform::pulse::testing {

// Where `expected` starts in `recorded`, matched on its first `probe` samples; -1 when absent.
inline int64_t FindStart(const std::vector<int16_t>& recorded, const std::vector<int16_t>& expected,
                         size_t probe = 256) {
    probe = std::min(probe, expected.size());
    if (probe == 0 || recorded.size() < probe) return -1;
    for (size_t at = 0; at + probe <= recorded.size(); ++at) {
        if (std::memcmp(&recorded[at], expected.data(), probe * sizeof(int16_t)) == 0)
            return static_cast<int64_t>(at);
    }
    return -1;
}

// Samples of `expected` that differ from `recorded` read from `start` on (missing ones count).
inline int64_t CountMismatches(const std::vector<int16_t>& recorded, const std::vector<int16_t>& expected,
                               int64_t start) {
    int64_t wrong = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const size_t at = static_cast<size_t>(start) + i;
        if (at >= recorded.size() || recorded[at] != expected[i]) ++wrong;
    }
    return wrong;
}

// For failure messages: where the recording first departs from `expected`, and
// whether the rest turns up later (a gap) or not at all.
inline std::string DescribeMismatch(const std::vector<int16_t>& recorded,
                                    const std::vector<int16_t>& expected, int64_t start) {
    size_t i = 0;
    while (i < expected.size() && static_cast<size_t>(start) + i < recorded.size() &&
           recorded[static_cast<size_t>(start) + i] == expected[i])
        ++i;
    if (i == expected.size()) return "no mismatch";
    std::ostringstream text;
    text << "first mismatch at sample " << i << " of " << expected.size();
    const std::vector<int16_t> rest(expected.begin() + static_cast<std::ptrdiff_t>(i), expected.end());
    const std::vector<int16_t> after(
        recorded.begin() + std::min<std::ptrdiff_t>(start + static_cast<std::ptrdiff_t>(i),
                                                    static_cast<std::ptrdiff_t>(recorded.size())),
        recorded.end());
    const int64_t resumed = FindStart(after, rest, 64);
    if (resumed >= 0) {
        text << "; the rest follows after a gap of " << resumed << " samples";
    } else {
        text << "; the rest is not recorded after it";
    }
    return text.str();
}

}  // namespace platform::pulse::testing
