/*
 * Wraps one decoding reader as a graph source. Open, or Adopt for a reader that was opened
 * elsewhere, records the path and the decoded PCM format. Initialize sizes a byte buffer for one
 * block at the playback rate. ReadFrames then pulls interleaved bytes from the reader into that
 * buffer and deinterleaves them into the output bus at the given offset. Open, Adopt and Dispose
 * keep `opened`, `path` and `format` in step. Initialize fails with kNothingOpened while the
 * format has no rate or no channels.
 */
#include "tonmorph/node/FileReaderNode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace kelvane::node {

FileReaderNode::FileReaderNode(AudioContext* ctx)
    : SourceNode(ctx), reader(std::make_unique<io::FFmpegFileReader>()) {}

FileReaderNode::~FileReaderNode() {
    if (reader) reader->Close();
}

int32_t FileReaderNode::CheckPath(const char* newPath) {
    if (newPath == nullptr) return kNotReadable;
    struct stat info {};
    // A failed stat is not an error by itself: a missing path falls through to access, which
    // reports it as not readable.
    if (::stat(newPath, &info) == 0 && S_ISDIR(info.st_mode)) return kIsDirectory;
    if (::access(newPath, R_OK) != 0) return kNotReadable;
    return 0;
}

int32_t FileReaderNode::Open(const char* newPath) {
    if (newPath == nullptr) return kNotReadable;
    // The same file again is not reopened, unless the last attempt failed.
    if (path == newPath && opened) return 0;
    if (const int32_t checked = CheckPath(newPath); checked < 0) return checked;
    path = newPath;
    opened = false;
    // The format is cleared before the reader is tried, so a failed open leaves Initialize
    // refusing to run.
    format = io::PcmFormat{};
    if (!reader) return kNotReadable;
    const int32_t rc = reader->Open(newPath);
    if (rc >= 0) {
        reader->GetFormat(&format);
        opened = true;
    }
    return rc;
}

int32_t FileReaderNode::Adopt(const char* newPath, std::unique_ptr<io::FFmpegFileReader> next, int32_t rc) {
    if (newPath == nullptr || !next || Disposed()) return kNotReadable;
    // The old reader is closed before it is replaced, and the foreign open's result code alone
    // decides `opened`.
    if (reader) reader->Close();
    reader = std::move(next);
    path = newPath;
    opened = rc >= 0;
    format = io::PcmFormat{};
    if (opened) reader->GetFormat(&format);
    return rc;
}

int32_t FileReaderNode::Initialize(int32_t rate, int64_t frames) {
    SourceNode::Initialize(rate, frames);
    channels = format.channels;
    bitsPerSample = format.bitsPerSample;
    if (format.sampleRate == 0 || format.channels <= 0 || Disposed()) return kNothingOpened;
    // One block of output frames at the playback rate: 1024 frames at rate 2.0 reserves bytes for
    // 512 source frames, and a rate below 1 reserves more.
    const auto blockFrames = static_cast<int64_t>(static_cast<float>(frames) / playbackRate);
    pcm.Clear();
    if (!pcm.Reserve(blockFrames * format.bytesPerFrame)) return kNothingOpened;
    // The buffer is sized to its whole capacity, which ReadFrames uses as its upper bound on bytes
    // per read.
    pcm.Resize(pcm.capacity);
    summingBus->sampleRate = format.sampleRate;
    return 0;
}

void FileReaderNode::Stop() {
    armed = false;
    if (reader) reader->Stop();
}

void FileReaderNode::Reset() {
    if (reader) reader->Flush();
    produced = 0;
}

void FileReaderNode::Dispose() {
    if (reader) reader->Close();
    reader.reset();
    opened = false;
    SourceNode::Dispose();
}

int64_t FileReaderNode::ReadFrames(int64_t busOffset, int64_t frames) {
    if (!reader || channels <= 0) return kNoMoreFrames;
    const int64_t frameBytes = static_cast<int64_t>(channels) * 2;
    // Only whole frames are asked for: with 2 channels (4 bytes a frame) and a capacity of 4098
    // bytes, at most 4096 bytes are read.
    const int64_t bytes = std::min(frames * frameBytes, pcm.capacity - pcm.capacity % frameBytes);
    int64_t got = reader->Read(pcm.data, bytes);
    if (got <= 0) {
        if (!reader->IsEnded()) return 0;  // not decoded yet: the caller polls
        // The last bytes of the file are fewer than asked for: take them rather than lose them.
        got = bytes;
        reader->ReadAvailable(pcm.data, &got);
        // A partial frame at the very end is dropped, so Deinterleave sees whole frames only.
        got -= got % frameBytes;
        // When nothing is left, a looping source reports the whole request as produced and a
        // non-looping one gives kNoMoreFrames.
        if (got <= 0) return loop ? frames : kNoMoreFrames;
    }
    outputBus->silent = false;
    outputBus->Deinterleave(pcm.data, got, bitsPerSample, channels, busOffset);
    return got / frameBytes;
}

int32_t FileReaderNode::PlayWhole() {
    if (!opened || !reader) return kNoDuration;
    // Arms the source and replaces any earlier ranges with one open-ended range, starting with no
    // delay from the first range.
    armed = true;
    startDelayMs = 0;
    rangeIndex = 0;
    ranges.clear();
    try {
        AddRange(0, kOpenEnd);
    } catch (const std::bad_alloc&) {
        return kRangesCannotGrow;
    }
    return 0;
}

void FileReaderNode::ClearPlayState() {
    ranges.clear();
    rangeIndex = 0;
    cursor = 0;
    ended = false;
    produced = 0;
}

int64_t FileReaderNode::Seek(int64_t frame) {
    return reader ? reader->Seek(frame) : kNoDuration;
}

int32_t FileReaderNode::SourceSampleRate() {
    return Disposed() ? 0 : summingBus->sampleRate;
}

int64_t FileReaderNode::DurationMs() {
    return reader ? reader->DurationMs() : kNoDuration;
}

}  // namespace kelvane::node
