#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "tonmorph/io/AudioFileReader.h"
#include "tonmorph/io/ResultCodes.h"
#include "tonmorph/node/Buffer.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;
struct AVChannelLayout;

namespace kelvane::io {

// Decodes the first audio stream of any file FFmpeg can open into interleaved signed 16-bit PCM at
// 44100 Hz with the stream's own channel count. A decoding thread, started by the first Read, fills
// a bounded queue; the owner takes fixed-size chunks from its front without ever waiting.
//
// Codes of Open: 0 success; kNoUsableStream (-1) for no audio stream, no decoder, a decoder that does
// not open, a stream of no or more than kMaxChannels channels, or of a sample rate outside
// [kMinInputRate, kMaxInputRate]; otherwise the FFmpeg error reduced
// to 16 bits (always negative). After a failure the reader is closed. Seek, EstimatedBytes and
// DurationMs return kNotOpen (-509) without an input.
//
// Threads: one owner calls every operation; the decoding thread is internal.
class FFmpegFileReader final : public AudioFileReader {
  public:
    static constexpr int64_t kQueueCapacity = 524288;
    static constexpr int32_t kOutputRate = 44100;
    static constexpr int kConvertSamples = 1024;                // output samples per conversion step
    static constexpr int64_t kResumeRoom = kQueueCapacity / 4;  // a full queue refills from this much room
    static constexpr int kMaxChannels = 8;                      // what the buses downstream can hold
    static constexpr int kMinInputRate = 1000;  // input rates outside these are refused (kNoUsableStream)
    static constexpr int kMaxInputRate = 768000;
    static constexpr int16_t kNoUsableStream = io::kNoUsableStream;
    static constexpr int16_t kNotOpen = io::kNotOpen;

    FFmpegFileReader();
    ~FFmpegFileReader() override;
    FFmpegFileReader(const FFmpegFileReader&) = delete;
    FFmpegFileReader& operator=(const FFmpegFileReader&) = delete;

    int64_t Read(char* dst, int64_t n) override;
    int16_t Open(const char* path) override;
    void Close() override;
    void Stop() override;
    void Flush() override;
    bool IsEnded() override;
    void ReadAvailable(char* dst, int64_t* n) override;
    // Exact to the sample: the next bytes are those of output frame `frame`, whatever the container
    // (the demuxer's seek is only a starting point: the reader decodes forward from before the
    // target and drops what precedes it). Beyond the end: IsEnded.
    int64_t Seek(int64_t frame) override;
    // All zero while nothing is open.
    void GetFormat(PcmFormat* out) override;
    int32_t EstimatedBytes() override;
    int32_t DurationMs() override;
    bool HasBytes(int64_t n) override;

    // From any thread: FFmpeg's waiting calls of a running Open (or read) give up at once.
    void Interrupt();

    // FFmpeg's text for the last failure of Open; empty when there was none.
    const char* ErrorText() const { return errorText; }
    // Decoder output frames since Open.
    int64_t FramesDecoded();

  private:
    void ReleaseInput();
    int ConfigureResampler(const AVChannelLayout& layout, int sampleFormat, int sampleRate);
    void DecodeLoop();
    bool WaitForRoom(std::unique_lock<std::mutex>& guard);
    bool HasRoom() const { return queue.capacity > queue.size + frameBytes; }
    void ClearQueue();
    // Notes that an owner found fewer than n bytes, so that the decoder does not wait.
    void WantBytes(int64_t n);
    bool ReadFailedForGood(int readResult);
    enum class SeekResult { kReached, kOvershot };
    // Decodes from the demuxer's position up to stream time `ts`, dropping what precedes it.
    // kOvershot (only when `mustReach`): the first decoded sample lies after `ts`.
    SeekResult SeekToSample(int64_t ts, bool mustReach);
    void Rewind();
    void ResetDecoding();
    // The decode steps return whether any input reached the resampler. Samples stamped before
    // `fromTs` (stream time; AV_NOPTS_VALUE for none) are dropped, which makes a seek exact.
    bool DecodePacket(const AVPacket* pkt, int64_t fromTs);
    bool ReceiveFrames(int64_t fromTs);
    bool ConvertFrame(const AVFrame* frame, int64_t fromTs);
    int Convert(const uint8_t** in, int inSamples);
    void DrainResampler();
    int64_t StreamDuration(int unitsPerSecond);
    void TakeFront(char* dst, int64_t n);
    void SetErrorText(int code);

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    AVFrame* converted = nullptr;
    SwrContext* resampler = nullptr;
    int16_t streamIndex = -1;
    bool opened = false;
    std::thread decodeThread;

    std::mutex lock;  // guards everything below
    std::condition_variable roomAvailable;
    std::atomic<bool> ended{false};
    std::atomic<bool> decoding{false};
    std::atomic<bool> interrupted{false};
    char errorText[512] = {};
    int64_t framesDecoded = 0;
    int64_t frameBytes = 0;
    // A ring of `size` queued bytes from `head` on, wrapping at the capacity (kQueueCapacity).
    Buffer<char> queue;
    int64_t head = 0;
    int64_t wanted = 0;  // bytes an owner asked for and did not find
    int channels = 0;
    // What the resampler is configured to take, so that a frame that differs reconfigures it.
    int inChannels = 0;
    int inFormat = -1;
    int inRate = 0;
    int64_t startTs = 0;        // stream time of output frame 0
    int64_t firstPts = 0;       // during a seek: stream time of the first decoded frame
    int64_t dropOutput = 0;     // output frames still to drop between a seek's cut and its target
    bool inputDrained = false;  // end of input reached; only the resampler's tail is left
    int readFailures = 0;       // consecutive failed reads; a long run counts as the end
};

}  // namespace kelvane::io
