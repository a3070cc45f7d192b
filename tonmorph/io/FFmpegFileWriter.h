#pragma once

#include <cstdint>
#include <string>

#include "tonmorph/io/AudioFileWriter.h"
#include "tonmorph/node/Buffer.h"

struct AVFormatContext;
struct AVCodecContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;
struct AVAudioFifo;

namespace kelvane::io {

// Encodes interleaved signed 16-bit PCM into the file its path names; the
// extension chooses container and codec (MP3 through the LAME encoder when
// available). Input is taken in chunks of 1024 samples, converted to the
// encoder's sample format and queued until a whole encoder frame is available,
// so encoders whose frame size is not 1024 get frames of their own size.
// Close encodes what is still pending, drains the encoder and completes the file.
class FFmpegFileWriter : public AudioFileWriter {
  public:
    static constexpr int64_t kChunkSamples = 1024;
    static constexpr int64_t kInitialPendingBytes = 16384;

    FFmpegFileWriter();
    ~FFmpegFileWriter() override;
    FFmpegFileWriter(const FFmpegFileWriter&) = delete;
    FFmpegFileWriter& operator=(const FFmpegFileWriter&) = delete;

    int32_t Open(const char* path, int32_t sampleRate, int16_t bitsPerSample, int16_t channels) override;
    int64_t Write(const char* bytes, int64_t count) override;
    void Close() override;

    bool IsOpen() const { return output != nullptr; }
    int64_t PendingBytes() const { return pending.size; }
    int64_t ChunkBytes() const { return inputFrameBytes; }
    int64_t PacketsWritten() const { return packetsWritten; }
    // 0 while every write, the encoder's flush and the trailer have succeeded; otherwise the first
    // failure's (negative) code, kept until the next Open. After a failure Write encodes nothing more,
    // and Close removes the partial file (a regular file only) and says why on standard error.
    int32_t Status() const { return status; }

  private:
    int32_t ConvertAndQueue(const AVFrame* frame);
    int32_t EncodeQueued(bool flushPartial);
    int32_t EncodeFrame(const AVFrame* frame);
    void Release();
    int32_t Fail(int32_t code);
    int32_t OutputError() const;
    void RemovePartialFile();

    AVFormatContext* output = nullptr;
    AVCodecContext* encoder = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* inputFrame = nullptr;
    AVFrame* encoderFrame = nullptr;
    AVAudioFifo* fifo = nullptr;
    uint8_t** converted = nullptr;  // resampler output, before it is queued in the fifo
    int32_t convertedCapacity = 0;
    int64_t packetsWritten = 0;
    Buffer<char> pending;
    int64_t inputFrameBytes = 0;
    int64_t samplesSent = 0;
    int32_t encoderFrameSize = 0;
    int32_t status = 0;
    std::string outputPath;  // the file this writer created, until it is closed
};

}  // namespace kelvane::io
