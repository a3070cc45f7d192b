/*
 * Runs the audio capture of a recording: up to two capturers, the microphone and the speaker, each
 * polled by its own thread, feed one AudioMixer. Each capture thread reads its capturer every few
 * milliseconds, which cuts the stream into frame-sized chunks; a single feed thread moves those
 * chunks, low-pass filtered for the microphone when denoising is on, deinterleaved into the mixer.
 * Calls go openMicrophone and/or openSpeaker, then init with the encoder's codec context, then
 * start, with pause and resume between, and stop or releaseDevices to end. state_, the enabled
 * flags and the count of live capture threads are shared by all threads, and pendingInputDrained
 * tells when nothing more can reach the mixer.
 */
#include "vistrel/engine/AudioManager.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cstring>

#include "platform/pulse/ThreadPriority.h"
#include "vistrel/engine/HResult.h"
#include "vistrel/engine/Log.h"
#include "vistrel/engine/PauseGate.h"
#include "vistrel/engine/RecordingClock.h"

namespace vistrel {

namespace {

// Each capture thread polls its capturer every 5 ms; the feed thread empties the queues every 3
// ms.
constexpr auto kCaptureInterval = std::chrono::milliseconds(5);
constexpr auto kFeedInterval = std::chrono::milliseconds(3);

// Interleaved 16-bit frames to one block per channel.
void Deinterleave(const uint8_t* interleaved, int64_t bytes, int channels, int frameSize, uint8_t* planar) {
    // Assumes 16-bit samples, and each channel's block is frameSize samples long, so a chunk must
    // hold exactly frameSize frames: with 2 channels and frameSize 1024, a 4096-byte chunk has
    // 1024 frames, and frame f of channel 1 lands at out[1024 + f].
    const auto* in = reinterpret_cast<const int16_t*>(interleaved);
    auto* out = reinterpret_cast<int16_t*>(planar);
    const int64_t frames = bytes / (2 * channels);
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) out[c * frameSize + f] = in[f * channels + c];
}

}  // namespace

AudioManager::AudioManager(BackendFactory backends) : backends_(std::move(backends)) {
    // Without a factory every source gets a PulseAudio backend.
    if (!backends_) backends_ = [](CaptureKind) { return MakePulseCaptureBackend(); };
}

AudioManager::~AudioManager() {
    releaseDevices();
}

int32_t AudioManager::openDevice(int kind) {
    // Kind 0 is the microphone, any other value the speaker.
    const CaptureKind which = kind == 0 ? CaptureKind::kMicrophone : CaptureKind::kSpeaker;
    std::unique_ptr<AudioCapturer>& capturer = kind == 0 ? microphone_ : speaker_;
    std::atomic<bool>& enabled = kind == 0 ? micEnabled_ : speakerEnabled_;
    // Reopening releases the old capturer first; the new one starts without gap filling, which
    // start turns on for the speaker only when needed.
    if (capturer) capturer->release();
    capturer = std::make_unique<AudioCapturer>(backends_(which));
    const int32_t result = capturer->open(which);
    capturer->setFillGaps(false);
    // On failure the capturer is dropped and its flag cleared, so elsewhere a set flag is taken to
    // mean an opened capturer.
    if (result == kOk) {
        enabled = true;
    } else {
        capturer->release();
        capturer.reset();
        enabled = false;
    }
    return result;
}

int32_t AudioManager::openMicrophone() {
    writeLog("AudioManager", __LINE__, "Try to open default microphone device");
    const int32_t result = openDevice(0);
    if (result == kOk) writeLog("AudioManager", __LINE__, "Succeed open default microphone device");
    return result;
}

int32_t AudioManager::openSpeaker() {
    writeLog("AudioManager", __LINE__, "Try to open default speaker device");
    const int32_t result = openDevice(1);
    writeLog("AudioManager", __LINE__,
             result == kOk ? "Succeed open default speaker device" : "Failed open default speaker device");
    return result;
}

int32_t AudioManager::init(const AVCodecContext* codec) {
    // Returns 1 when no source is open, before anything is logged or built.
    if (!micEnabled_ && !speakerEnabled_) return 1;
    writeLog("AudioManager", __LINE__,
             "=================== Initialize audio manager ==========================");
    if (codec == nullptr) return kFail;
    state_ = kInitialized;
    // A codec that reports no fixed frame size gets 1024 frames per chunk.
    frameSize_ = codec->frame_size > 0 ? codec->frame_size : 1024;
    if (micEnabled_ && microphone_->hasVolumeControl()) microphone_->setVolumeFull();
    fir_.reset();
    // The denoise filter is built for the microphone's own sample rate, only with denoising on and
    // a positive level; fir_ is reset first so a former filter never carries over.
    if (micEnabled_ && denoise_ && denoiseLevel_ > 0.0) {
        const NoiseFilterDesign design = DesignNoiseFilter(denoiseLevel_, microphone_->format().sampleRate);
        fir_ = std::make_unique<LowPassFir>(design.taps, design.cutoff);
    }
    writeLog("AudioManager", __LINE__, "Initialize audio mixer");
    mixer_ = std::make_unique<AudioMixer>();
    // Only enabled sources pass a format; the mixer gets null for the others.
    if (mixer_->init(codec, micEnabled_ ? &microphone_->format() : nullptr,
                     speakerEnabled_ ? &speaker_->format() : nullptr) < 0) {
        mixer_.reset();
        return kFail;
    }
    writeLog("AudioManager", __LINE__, "Succeed Initialize audio mixer");
    int channels = 1;
    if (micEnabled_) channels = std::max<int>(channels, microphone_->format().channels);
    if (speakerEnabled_) channels = std::max<int>(channels, speaker_->format().channels);
    // Room for one chunk of the widest source: 1024 frames of 2-channel 16-bit audio need 4096
    // bytes.
    planar_.assign(static_cast<size_t>(frameSize_ * channels * 2), 0);
    writeLog("AudioManager", __LINE__,
             "=================== Succeed Initialize audio manager ==========================");
    return kOk;
}

int32_t AudioManager::start() {
    if (!micEnabled_ && !speakerEnabled_) return 1;
    if (!mixer_) return kFail;
    writeLog("AudioManager", __LINE__, "=================== Start audio manager ==========================");
    // The recording clock starts before any capture thread, and state_ is running before the
    // threads first read it.
    recordingClock().start();
    state_ = kRunning;
    if (micEnabled_) {
        // A source that fails to start is released and disabled, and start returns kFail right
        // there.
        if (microphone_->start(frameSize_) != kOk) {
            microphone_->release();
            micEnabled_ = false;
            return kFail;
        }
        // The count rises before the thread exists, so that thread's decrement at its end can
        // never come first.
        capturing_.fetch_add(1);
        microphoneThread_ = std::thread(&AudioManager::captureLoop, this, microphone_.get(), "microphone");
    }
    if (speakerEnabled_) {
        writeLog("AudioManager", __LINE__, "Start capture speaker");
        if (speaker_->start(frameSize_) != kOk) {
            writeLog("AudioManager", __LINE__, "Exception on start capture speaker");
            speaker_->release();
            speakerEnabled_ = false;
            return kFail;
        }
        capturing_.fetch_add(1);
        speakerThread_ = std::thread(&AudioManager::captureLoop, this, speaker_.get(), "speaker");
        writeLog("AudioManager", __LINE__, "Succeed on start capture speaker");
        writeLog("AudioManager", __LINE__, "Start silence thread");
        // silenceRunning_ records whether the renderer must be stopped when the threads are
        // joined.
        if (!silenceEnabled_ || silence_.start() != kOk) {
            writeLog("AudioManager", __LINE__, "Exception on start silence thread");
            silenceRunning_ = false;
        } else {
            silenceRunning_ = true;
            writeLog("AudioManager", __LINE__, "Succeed on start silence speaker");
        }
        // Without the renderer the monitor may fall silent: the capturer fills the gaps.
        if (!silenceRunning_) speaker_->setFillGaps(true);
    }
    // feeding_ is set before the feed thread starts, so pendingInputDrained cannot report drained
    // in between.
    feeding_ = true;
    feedThread_ = std::thread(&AudioManager::feedLoop, this);
    writeLog("AudioManager", __LINE__,
             "=================== Succeed start audio manager ==========================");
    return kOk;
}

void AudioManager::captureLoop(AudioCapturer* capturer, const char* name) {
    // Runs until the stop; while paused it only sleeps or waits at the gate, and a failed read
    // ends this thread alone.
    platform::pulse::RaiseCurrentThreadPriority(platform::pulse::ThreadPriority::kHighest);
    while (state_ != kStopping) {
        if (gate_ != nullptr) gate_->pass();
        if (state_ == kRunning) {
            const int64_t taken = capturer->readAvailable();
            if (taken < 0) {
                // The stream or the server failed: this source records nothing more.
                writeLog("AudioManager", __LINE__, "Capture %s ended: %s", name,
                         platform::pulse::DescribeStreamResult(static_cast<int32_t>(taken)));
                break;
            }
        }
        std::this_thread::sleep_for(kCaptureInterval);
    }
    // Every exit path reaches this decrement, which lets the feed thread finish once the count is
    // 0.
    capturing_.fetch_sub(1);
}

void AudioManager::feed(AudioCapturer* capturer, bool microphone) {
    // Drains every queued chunk of one capturer on the feed thread.
    std::vector<uint8_t> chunk;
    while (capturer->popChunk(&chunk)) {
        const CaptureFormat& format = capturer->format();
        if (microphone && fir_)
            fir_->filter16(reinterpret_cast<int16_t*>(chunk.data()), static_cast<int64_t>(chunk.size() / 2));
        const auto bytes = static_cast<int64_t>(chunk.size());
        // Grows planar_ when a chunk is larger than init planned for.
        if (planar_.size() < chunk.size()) planar_.resize(chunk.size());
        Deinterleave(chunk.data(), bytes, format.channels, frameSize_, planar_.data());
        if (microphone) {
            mixer_->addMicrophone(planar_.data(), bytes);
        } else {
            mixer_->addSpeaker(planar_.data(), bytes);
        }
        // The buffer goes back to the capturer's spares for a later chunk.
        capturer->recycleChunk(std::move(chunk));
    }
}

void AudioManager::feedLoop() {
    for (;;) {
        // Read before feeding: chunks queued before the last capture thread ended are all fed.
        const bool finishing = state_ == kStopping && capturing_.load() == 0;
        if (micEnabled_) feed(microphone_.get(), true);
        if (speakerEnabled_) feed(speaker_.get(), false);
        if (finishing) break;
        std::this_thread::sleep_for(kFeedInterval);
    }
    // Cleared only after the last feed, so pendingInputDrained waits for it.
    feeding_ = false;
}

void AudioManager::pause() {
    // Only a running recording pauses; state_ changes first so the capture loops stop reading
    // before the streams pause.
    if (state_ != kRunning) return;
    state_ = kPaused;
    // Paused streams record nothing for us; the threads wait at the recorder's gate.
    if (micEnabled_) microphone_->pause();
    if (speakerEnabled_) speaker_->pause();
}

void AudioManager::resume() {
    if (state_ != kPaused) return;
    // The streams resume before state_ turns running, so no loop reads a stream that is still
    // paused; resuming also drops what the server kept during the pause.
    if (micEnabled_) microphone_->resume();
    if (speakerEnabled_) speaker_->resume();
    state_ = kRunning;
}

void AudioManager::joinThreads() {
    // A stop ends a pause: nothing may stay parked at the gate.
    if (gate_ != nullptr && !gate_->isOpen()) gate_->open();
    if (microphoneThread_.joinable()) microphoneThread_.join();
    if (speakerThread_.joinable()) {
        // The renderer is stopped before the speaker thread is joined; the check after it leaves
        // it off in every case.
        if (silenceRunning_) silence_.stop();
        silenceRunning_ = false;
        speakerThread_.join();
    }
    if (silenceRunning_) silence_.stop();
    silenceRunning_ = false;
    // The feed thread is joined last: with each capture thread ended and state_ stopping, it feeds
    // what is left and leaves.
    if (feedThread_.joinable()) feedThread_.join();
}

void AudioManager::stop() {
    // Keeps the devices open; only releaseDevices closes them.
    state_ = kStopping;
    joinThreads();
}

void AudioManager::releaseDevices() {
    // The same stop as stop(), then both capturers are closed and dropped; the destructor runs
    // this too.
    state_ = kStopping;
    joinThreads();
    if (microphone_) microphone_->release();
    if (speaker_) speaker_->release();
    microphone_.reset();
    speaker_.reset();
    micEnabled_ = false;
    speakerEnabled_ = false;
}

void AudioManager::releaseDevice(int kind) {
    std::unique_ptr<AudioCapturer>& capturer = kind == 0 ? microphone_ : speaker_;
    (kind == 0 ? micEnabled_ : speakerEnabled_) = false;
    if (capturer) capturer->release();
    capturer.reset();
}

bool AudioManager::pendingInputDrained() const {
    // True only when the feed thread has ended, no enabled source has queued chunks, and the
    // mixer, if there is one, holds no output inside its resamplers.
    if (feeding_.load()) return false;
    if (micEnabled_ && microphone_->queuedChunks() > 0) return false;
    if (speakerEnabled_ && speaker_->queuedChunks() > 0) return false;
    return !mixer_ || !mixer_->resamplersHoldOutput();
}

}  // namespace vistrel
