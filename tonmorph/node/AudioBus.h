#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "tonmorph/node/Buffer.h"

namespace kelvane {

// A block of 1 to 8 non-interleaved float channels. Channel buffers are created on
// demand and kept when the channel count drops, so a bus reaches its block size once.
class AudioBus {
  public:
    static constexpr int16_t kMaxChannels = 8;

    int16_t channels = 0;
    std::array<std::unique_ptr<Buffer<float>>, kMaxChannels> channel{};
    bool silent = true;
    int32_t sampleRate = 0;

    AudioBus(int16_t channelCount, int64_t frames, int32_t rate);
    AudioBus(const AudioBus&) = delete;
    AudioBus& operator=(const AudioBus&) = delete;

    void Resize(int16_t n, int64_t frames);
    void SetFrames(int64_t frames);
    int64_t Frames() const;
    void Fill(float value);
    void CopyFrom(const AudioBus& src);
    void MixFrom(const AudioBus& src);
    int64_t Deinterleave(const char* pcm, int64_t byteCount, int32_t bitsPerSample, int16_t channelCount,
                         int64_t frameOffset);
    int64_t Interleave16(char* out, int64_t* outBytes) const;

    float* Samples(int c) { return channel[c]->data; }
    const float* Samples(int c) const { return channel[c]->data; }
};

}  // namespace kelvane
