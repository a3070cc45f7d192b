#pragma once

// Test support: play a known tone into one device of a private sound server, and
// ask that server questions with pactl.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pulse/testing/PulseTestServer.h"

namespace platform::pulse::testing {

// A sine of `amplitude` (full scale 32767) in every channel, as raw 16-bit PCM.
inline std::vector<int16_t> SineSamples(double frequency, double amplitude, int rate, int channels,
                                        double seconds) {
    const auto frames = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const auto value =
            static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = value;
    }
    return samples;
}

// Plays a tone into one output device with pacat until stopped (or its length ends).
class TonePlayer {
  public:
    static bool Installed() { return OnPath("pacat"); }

    bool Start(const PulseTestServer& server, const std::string& sink, double frequency, double amplitude,
               int rate, int channels, double seconds, std::string* error) {
        const std::string tag = sink + "-" + std::to_string(static_cast<int>(frequency));
        const std::string path = server.Dir() + "/" + tag + ".raw";
        {
            const std::vector<int16_t> samples = SineSamples(frequency, amplitude, rate, channels, seconds);
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(samples.data()),
                      static_cast<std::streamsize>(samples.size() * sizeof(int16_t)));
        }
        const std::vector<std::string> argv = {
            "pacat",
            "--playback",
            "--device=" + sink,
            "--raw",
            "--format=s16le",
            "--rate=" + std::to_string(rate),
            "--channels=" + std::to_string(channels),
            "--latency-msec=100",  // room for a busy machine: an underrun would be a hole in the tone
            path};
        return player_.Start(argv, server.ClientEnvironment(), server.Dir() + "/" + tag + ".log", error);
    }
    void Stop() { player_.Terminate(); }
    bool Running() { return player_.Running(); }

  private:
    ChildProcess player_;
};

// Runs pactl against the server; true when it succeeded, with its standard output in *output.
inline bool Pactl(const PulseTestServer& server, const std::vector<std::string>& args,
                  std::string* output = nullptr) {
    std::vector<std::string> argv = {"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = server.Dir() + "/pactl.out";
    std::string error;
    ChildProcess pactl;
    if (!pactl.Start(argv, server.ClientEnvironment(), out, &error)) return false;
    if (!pactl.WaitForExit(std::chrono::seconds(30)) || pactl.ExitCode() != 0) return false;
    if (output != nullptr) {
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        *output = text.str();
    }
    return true;
}

}  // namespace platform::pulse::testing
