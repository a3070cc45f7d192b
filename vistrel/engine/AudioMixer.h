#pragma once

// Mixes the microphone and the speaker into frames of exactly the audio encoder's
// format: each source resampled on its own, regrouped into whole encoder frames and
// pushed into a filter graph (gain, mix) whose sink the drain thread empties.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "vistrel/engine/AudioCapturer.h"
#include "vistrel/engine/SourceResampler.h"

struct AVCodecContext;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

namespace vistrel {

class AudioMixer {
  public:
    AudioMixer() = default;
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // 0 or a negative FFmpeg error; a null format means that source is off.
    int init(const AVCodecContext* encoder, const CaptureFormat* microphone, const CaptureFormat* speaker);
    // One planar chunk of the source; 0, -1 when the graph refused a frame, or a
    // negative FFmpeg error from the conversion.
    int addMicrophone(const uint8_t* planarChunk, int64_t bytes);
    int addSpeaker(const uint8_t* planarChunk, int64_t bytes);
    // The next mixed frame into `frame` (0), or AVERROR(EAGAIN) when none is ready yet.
    int pullFrame(AVFrame* frame);
    // Lets go of a pulled frame. Its buffers may be a push frame's, which the feed thread
    // refills once no one else holds them: both happen under the graph's lock.
    void releaseFrame(AVFrame* frame);
    void release();

    // A resampler still holds a whole output frame (the drain must wait for it).
    bool resamplersHoldOutput() const;
    const SourceResampler* microphone() const { return microphone_.get(); }
    const SourceResampler* speaker() const { return speaker_.get(); }
    AVFilterGraph* graph() const { return graph_; }
    int64_t microphoneFrames() const { return microphoneFrames_.load(); }
    int64_t speakerFrames() const { return speakerFrames_.load(); }
    int64_t pulledFrames() const { return pulledFrames_.load(); }

    // Tests: the graph refuses the next `count` pushes.
    void refuseNextPushesForTest(int count) { refusePushes_ = count; }

  private:
    int buildSource(const CaptureFormat& format, const AVCodecContext* encoder, const char* name,
                    std::unique_ptr<SourceResampler>* resampler, AVFrame** pushFrame,
                    AVFilterContext** buffer);
    int add(SourceResampler* resampler, AVFrame* pushFrame, AVFilterContext* buffer,
            std::atomic<int64_t>* counter, const uint8_t* planarChunk, int64_t bytes);
    int fail(int error);

    std::unique_ptr<SourceResampler> microphone_, speaker_;
    AVFrame* microphonePush_ = nullptr;
    AVFrame* speakerPush_ = nullptr;
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* microphoneSource_ = nullptr;  // "src0"
    AVFilterContext* microphoneGain_ = nullptr;    // "mic_gain"
    AVFilterContext* speakerSource_ = nullptr;     // "src1"
    AVFilterContext* mix_ = nullptr;               // "amix"
    AVFilterContext* volume_ = nullptr;            // "volume"
    AVFilterContext* sink_ = nullptr;              // "sink"
    std::mutex graphLock_;
    bool bothSources_ = false;
    int frameSize_ = 0;
    std::atomic<int64_t> microphoneFrames_{0}, speakerFrames_{0}, pulledFrames_{0};
    int refusePushes_ = 0;
};

}  // namespace vistrel
