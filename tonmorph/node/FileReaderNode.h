#pragma once

#include <memory>
#include <string>

#include "tonmorph/io/FFmpegFileReader.h"
#include "tonmorph/node/Buffer.h"
#include "tonmorph/node/SourceNode.h"

namespace kelvane::node {

// A source that plays a media file through its own decoding reader.
//
// Codes: Open -502 for a directory, -504 for a path that cannot be read, else the
// reader's code; Initialize -507 when nothing was opened.
class FileReaderNode : public SourceNode {
  public:
    std::string path = "undefined";
    std::unique_ptr<io::FFmpegFileReader> reader;
    io::PcmFormat format;
    Buffer<char> pcm;
    float playbackRate = 1.0f;
    int16_t bitsPerSample = 16;

    explicit FileReaderNode(AudioContext* ctx);
    ~FileReaderNode() override;

    int32_t Open(const char* newPath);
    // The checks of Open (-502, -504, 0), without opening anything; they may block on a stalled
    // file system, so the render list runs them off its lock.
    static int32_t CheckPath(const char* newPath);
    // Takes over a reader that has opened `newPath` elsewhere (Open's result was `rc`).
    int32_t Adopt(const char* newPath, std::unique_ptr<io::FFmpegFileReader> opened, int32_t rc);

    int32_t Initialize(int32_t rate, int64_t frames) override;
    void Stop() override;
    void Reset() override;
    void Dispose() override;
    int64_t ReadFrames(int64_t busOffset, int64_t frames) override;
    int64_t Seek(int64_t frame) override;
    int32_t SourceSampleRate() override;
    int64_t DurationMs() override;
    bool DurationIsExact() override { return false; }

    // One range from the first frame to wherever the material really ends (not to the
    // container's duration, which may be an estimate). kNoDuration when nothing is open.
    static constexpr int64_t kOpenEnd = INT64_MAX / 4;
    int32_t PlayWhole();
    bool PlaysToRealEnd() const { return !ranges.empty() && ranges.back().end >= kOpenEnd; }
    // Forgets the play ranges and the position of an earlier job.
    void ClearPlayState();

  private:
    bool opened = false;  // the last Open of `path` succeeded
};

}  // namespace kelvane::node
