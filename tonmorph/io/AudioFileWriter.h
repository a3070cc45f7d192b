#pragma once

#include <cstdint>

namespace kelvane::io {

// An encoder of interleaved PCM into a file.
class AudioFileWriter {
  public:
    virtual ~AudioFileWriter() = default;
    virtual int32_t Open(const char* path, int32_t sampleRate, int16_t bitsPerSample, int16_t channels) = 0;
    virtual int64_t Write(const char* bytes, int64_t count) = 0;
    virtual void Close() = 0;
};

}  // namespace kelvane::io
