#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::testkit {

// What FFmpeg itself reads back from a written file.
struct MediaInfo {
    bool opened = false;
    std::string container;
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
    double durationSeconds = 0.0;  // as the container reports it
    std::vector<int16_t> samples;  // every decoded sample, interleaved, 16-bit at the file's rate
    int64_t Frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

MediaInfo ProbeMedia(const std::string& path);

}  // namespace kelvane::testkit
