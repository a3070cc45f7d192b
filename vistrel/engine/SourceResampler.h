#pragma once

// One capture source's way into the mixer: planar 16-bit chunks converted to the
// encoder's format, layout and rate, collected in a FIFO until whole encoder frames
// are there.

#include <atomic>
#include <cstdint>

#include "vistrel/engine/AudioCapturer.h"

struct AVAudioFifo;
struct AVCodecContext;
struct AVFrame;
struct SwrContext;

namespace vistrel {

class SourceResampler {
  public:
    SourceResampler() = default;
    ~SourceResampler();
    SourceResampler(const SourceResampler&) = delete;
    SourceResampler& operator=(const SourceResampler&) = delete;

    // 0 or a negative FFmpeg error. Chunks hold the encoder's frame size in frames.
    int init(const CaptureFormat& input, const AVCodecContext* encoder);
    // Converts one planar chunk into the FIFO; the samples converted, or a negative error.
    int convert(const uint8_t* planarChunk, int64_t bytes);
    void release();

    AVAudioFifo* fifo() const { return fifo_; }
    int outSamples() const { return outSamples_; }
    // Output the resampler keeps inside (read by the drain thread).
    int64_t bufferedOutput() const { return bufferedOutput_.load(); }

  private:
    SwrContext* swr_ = nullptr;
    AVFrame* output_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    int inputSamples_ = 0;
    int inputChannels_ = 0;
    int bytesPerSample_ = 2;
    int outSamples_ = 0;
    std::atomic<int64_t> bufferedOutput_{0};
};

}  // namespace vistrel
