/*
 * Runs one recording's life cycle through the atomic state_. prepare opens the camera, the
 * encoder, the sound sources and the screen grabber, in that order. start launches the screen
 * capture thread and the sound drain. pause and resume close and reopen the shared PauseGate while
 * freezing the recording clock. stop tears everything down, and any failure in preparing or
 * starting calls it, so whatever was opened so far is released.
 */
#include "vistrel/engine/Recorder.h"

#include <algorithm>

#include "vistrel/engine/CaptureThread.h"
#include "vistrel/engine/HResult.h"
#include "vistrel/engine/Log.h"
#include "vistrel/engine/RecordingClock.h"

namespace vistrel {

namespace {

constexpr int kDefaultSampleRate = 44100;
constexpr int kHighestSampleRate = 48000;
constexpr int kMostChannels = 2;

// A missing source counts as supported, so only the sources actually open limit the recording.
bool FormatSupported(const AudioCapturer* source) {
    if (source == nullptr) return true;
    const CaptureFormat& format = source->format();
    return format.sampleRate <= kHighestSampleRate && format.channels <= kMostChannels;
}

}  // namespace

Recorder::Recorder(AudioManager::BackendFactory audioBackends) : audio_(std::move(audioBackends)) {
    audio_.setPauseGate(&gate_);
}

Recorder::~Recorder() {
    stop();
}

bool Recorder::soundFormatsSupported() const {
    return (!audio_.micEnabled() || FormatSupported(audio_.microphone())) &&
           (!audio_.speakerEnabled() || FormatSupported(audio_.speaker()));
}

int Recorder::chooseSampleRate() const {
    const bool microphone = audio_.micEnabled() && audio_.microphone() != nullptr;
    const bool speaker = audio_.speakerEnabled() && audio_.speaker() != nullptr;
    // With both sources open the lower rate wins: 48000 and 44100 give 44100.
    if (microphone && speaker)
        return std::min(audio_.microphone()->format().sampleRate, audio_.speaker()->format().sampleRate);
    if (microphone) return audio_.microphone()->format().sampleRate;
    if (speaker) return audio_.speaker()->format().sampleRate;
    return kDefaultSampleRate;
}

int Recorder::prepare(const RecordingParameters& parameters) {
    // A recording still held is given up first: nothing of it may leak into this one.
    const int before = state_.load();
    // Only the prepared, recording and paused states hold resources. Never-prepared (-1) and
    // stopping (3) skip the stop.
    if (before >= kRecorderPrepared && before < kRecorderStopping) stop();
    int result = kUnexpectedFailure;
    try {
        result = prepareSteps(parameters);
    } catch (...) {
        result = kUnexpectedFailure;
    }
    // A negative code, whether returned or caught as an exception, releases everything
    // prepareSteps opened. The state then stays at stopping, so start refuses to run.
    if (result < 0) {
        writeLog("Recorder", __LINE__, "Failed to prepare the recording: %d", result);
        stop();
        return result;
    }
    state_ = kRecorderPrepared;
    return 0;
}

int Recorder::prepareSteps(const RecordingParameters& parameters) {
    outputPath_ = parameters.videoPath;
    cameraPath_ = parameters.cameraPath;
    // Opened so that the new recording's threads cannot park at a gate that was left closed.
    gate_.open();
    Rect rect = parameters.rect;

    if (usesCamera()) {
        int opened = kCameraInitFailed;
        try {
            opened = camera_.prepareForRecording();
        } catch (...) {
            opened = kCameraInitFailed;
        }
        if (opened != 0) return opened;
        // A camera-only recording sizes the file to the camera frame instead of the screen
        // rectangle.
        if (camera_.cameraOnly) rect = camera_.frameRect();
    }

    const bool hasAudio = soundEnabled();
    const int opened =
        encoder_.open(outputPath_, true, hasAudio, parameters.frameRate, rect.right - rect.left,
                      rect.bottom - rect.top, parameters.videoBitRate, chooseSampleRate());
    if (opened < 0) return opened;

    if (usesCamera()) {
        int attached = kCameraInitFailed;
        try {
            attached = camera_.attachEncoder(cameraPath_, &encoder_);
        } catch (...) {
            attached = kCameraInitFailed;
        }
        // The camera's encoder-failure code passes through unchanged; every other nonzero camera
        // result becomes kCameraInitFailed.
        if (attached == kCameraEncoderFailed) return attached;
        if (attached != 0) return kCameraInitFailed;
    }

    try {
        // Without sound the mixer gets a null codec, so it is still initialized but has nothing to
        // encode into.
        if (audio_.init(hasAudio ? encoder_.audioCodec() : nullptr) == kFail) return kAudioInitFailed;
    } catch (...) {
        return kAudioInitFailed;
    }

    grabRect_ = rect;
    // Camera-only recordings take no screen; any other recording without one would be empty.
    if (!grabber_.init(rect.left, rect.top, rect.right, rect.bottom) && !(usesCamera() && camera_.cameraOnly))
        return kUnexpectedFailure;
    return 0;
}

int32_t Recorder::start() {
    // Only a prepared recording starts: after a failed preparation or a stop nothing is open.
    if (state_.load() != kRecorderPrepared) return kFail;
    try {
        encoder_.resetCounters();
        if (audio_.start() == kFail) {
            writeLog("Recorder", __LINE__, "Failed to start the sound");
            stop();
            return kFail;
        }
        // The state and the clock are set before any thread exists, so each thread's first turn
        // sees a running recording and a fresh clock.
        state_ = kRecorderRecording;
        recordingClock().start();
        if (usesCamera() && camera_.start() != 0) {
            writeLog("Recorder", __LINE__, "Failed to start the camera");
            stop();
            return kFail;
        }
        // The thread captures this, so it must be joined before the Recorder's members go away;
        // stop does that.
        if (!(usesCamera() && camera_.cameraOnly))
            captureThread_ = std::thread([this] { screenCaptureThread(grabber_, encoder_, gate_, state_); });
        // The drain runs only with sound enabled and an audio codec present. Its end condition is
        // state_ reading stopping.
        if (soundEnabled() && encoder_.audioCodec() != nullptr)
            drain_.start(&audio_, &encoder_, &gate_, [this] { return state_.load() == kRecorderStopping; });
    } catch (...) {
        writeLog("Recorder", __LINE__, "Failed to start the recording threads");
        stop();
        return kFail;
    }
    return kOk;
}

void Recorder::pause() {
    // Pausing is a no-op unless recording, so a second pause changes nothing.
    if (state_.load() != kRecorderRecording) return;
    // The threads park at the gate at the top of their next turn; the clock stands still meanwhile.
    gate_.close();
    recordingClock().pause();
    audio_.pause();
    camera_.pause();
    state_ = kRecorderPaused;
}

void Recorder::resume() {
    if (state_.load() != kRecorderPaused) return;
    // The gate opens last, after the clock, the devices and the state are back, so threads
    // released from it see a running recording.
    recordingClock().resume();
    audio_.resume();  // drops what the devices kept during the pause
    camera_.resume();
    state_ = kRecorderRecording;
    gate_.open();
}

void Recorder::joinThreads() {
    drain_.join();
    if (captureThread_.joinable()) captureThread_.join();
}

void Recorder::stop() {
    // Undoes a pause first, so the clock and the devices are unpaused before teardown; otherwise
    // this does nothing.
    resume();
    // The state is set to stopping before the gate opens, so parked threads wake into a stopping
    // recording. The extra open covers the case where resume did nothing.
    state_ = kRecorderStopping;
    gate_.open();
    // The capture threads hand their queued sound to the mixer, the drain empties it, then the
    // screen thread sees the state and ends.
    audio_.stop();
    // Joining before releasing keeps the threads off the devices, the grabber and the encoder once
    // these are freed. finish comes last, so the file is completed after every producer has ended.
    joinThreads();
    audio_.releaseDevices();
    grabber_.release();
    camera_.close();
    encoder_.finish();
}

}  // namespace vistrel
