#pragma once

// One output file: H.264 video and, when sound is recorded, AAC audio, in the container the file
// name's extension selects. Video frames come from the capture thread, audio frames from the audio
// drain thread; every packet write into the muxer is serialised by one lock.
//
// open, resetCounters and finish run while no producer thread is running. An Encoder can be opened
// again after a failed open or after finish.

#include <cstdint>
#include <mutex>
#include <string>

#include "vistrel/engine/FrameSink.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace vistrel {

// Results of open (the recorder turns them into messages).
inline constexpr int kEncoderNoOutputContext = -500;
inline constexpr int kEncoderCannotOpenFile = -503;
inline constexpr int kEncoderVideoConfigFailed = -504;
inline constexpr int kEncoderAudioConfigFailed = -505;

class Encoder : public VideoFrameSink {
  public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // `path` is UTF-8; its extension chooses the container. 0 on success, else a code above.
    int open(const std::string& path, bool hasVideo, bool hasAudio, int frameRate, int width, int height,
             int64_t bitRate, int sampleRate);

    // Called when recording starts: the clocks of both streams begin at 0.
    void resetCounters();

    // Converts one B, G, R, X frame (width x height x 4 bytes, rows packed) and encodes it. Returns
    // the last FFmpeg result (negative on error); a frame whose time falls on or before the last
    // frame written (a coarse container time base) is skipped and gives 0.
    int writeVideoFrame(const uint8_t* bgraBuffer, int64_t timestampMs) override;

    // Encodes one audio frame of exactly the codec's frame size, sample format and layout
    // (see audioCodec()). 1 on success, -1 on error (logged).
    int writeAudioFrame(const AVFrame* frame);

    // Drains both encoders, writes the trailer if the header was written, closes the file and
    // frees everything. Safe to call at any time, also twice.
    void finish();

    bool opened() const { return opened_; }
    // The opened audio encoder (sample rate, format, layout, frame size); null without audio.
    const AVCodecContext* audioCodec() const { return audioCodec_; }
    const AVCodecContext* videoCodec() const { return videoCodec_; }

  private:
    int configureVideo(int frameRate, int width, int height, int64_t bitRate);
    int configureAudio(int sampleRate);
    // Receives every packet the codec has ready and writes it; the last result (0 or an error).
    int drainVideo();
    int drainAudio();
    int writePacket(AVPacket* packet);

    bool opened_ = false;
    std::mutex writeLock_;
    AVFormatContext* output_ = nullptr;
    AVCodecContext* videoCodec_ = nullptr;
    AVCodecContext* audioCodec_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    SwsContext* converter_ = nullptr;
    AVFrame* videoFrame_ = nullptr;
    AVPacket* videoPacket_ = nullptr;
    AVPacket* audioPacket_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int64_t lastVideoTimestampMs_ = 0;
    int64_t lastVideoPts_ = -1;  // in the stream's time base; -1 before the first frame
    int64_t audioSamples_ = 0;
};

}  // namespace vistrel
