#pragma once

#include <cstdint>

namespace kelvane::io {

// Layout of the PCM a reader delivers: interleaved, little-endian signed integers.
struct PcmFormat {
    int32_t sampleRate = 0;
    int16_t bitsPerSample = 0;
    int16_t channels = 0;
    int16_t bytesPerFrame = 0;
};

// A decoder of audio files into a PCM byte queue that its owner polls.
// Stateless interface; the operations keep this declaration order.
class AudioFileReader {
  public:
    // Takes exactly n bytes from the front of the queue, or nothing (returns 0) when fewer are
    // queued; starts decoding when needed. Never waits for data.
    virtual int64_t Read(char* dst, int64_t n) = 0;
    // 0 on success, a negative code otherwise. Closes any input opened before.
    virtual int16_t Open(const char* path) = 0;
    virtual void Close() = 0;
    // Ends the decoding thread; the next Read resumes where it stopped.
    virtual void Stop() = 0;
    // Discards what is queued.
    virtual void Flush() = 0;
    virtual bool IsEnded() = 0;
    // Takes up to *n bytes (the tail that Read cannot take whole); *n becomes the count taken.
    virtual void ReadAvailable(char* dst, int64_t* n) = 0;
    // Repositions to an output frame; returns it, or a negative code.
    virtual int64_t Seek(int64_t frame) = 0;
    virtual void GetFormat(PcmFormat* out) = 0;
    // Size hint for a buffer that takes the whole decoded file.
    virtual int32_t EstimatedBytes() = 0;
    virtual int32_t DurationMs() = 0;
    virtual bool HasBytes(int64_t n) = 0;

    // Declared after the operations so that they keep their slots.
    virtual ~AudioFileReader() = default;
};

}  // namespace kelvane::io
