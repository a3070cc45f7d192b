#pragma once

// One recording's engine: the output file, the screen grabber and its thread, the sound sources
// with their mixer and drain, and the camera. The Store prepares it, starts it after the
// count-down, pauses, resumes and stops it, all from the UI thread.
//
// Reusable: every resource has an owner that releases it, stop() is safe in every state and may
// be called twice, and a prepare after a failed one (or after a stop) records normally.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "vistrel/engine/Actions.h"
#include "vistrel/engine/AudioDrain.h"
#include "vistrel/engine/AudioManager.h"
#include "vistrel/engine/CameraCapturer.h"
#include "vistrel/engine/CaptureThread.h"
#include "vistrel/engine/Encoder.h"
#include "vistrel/engine/PauseGate.h"
#include "vistrel/engine/ScreenGrabber.h"

namespace vistrel {

// Preparation results besides the encoder's and the camera's own (-500, -501, -503 .. -505, -507 .. -509).
inline constexpr int kAudioInitFailed = -502;
inline constexpr int kUnexpectedFailure = -506;

// Recorder states.
inline constexpr int kRecorderNeverPrepared = -1;
inline constexpr int kRecorderPrepared = 0;
inline constexpr int kRecorderRecording = 1;
inline constexpr int kRecorderPaused = 2;
// kRecorderStopping (3) is shared with the capture loop (CaptureThread.h).

struct RecordingParameters {
    std::string videoPath;  // UTF-8
    Rect rect;              // physical pixels, even width and height
    int frameRate = 30;
    int64_t videoBitRate = 0;
    std::string cameraPath;  // UTF-8; empty: no camera file
};

class Recorder {
  public:
    // `audioBackends` null: the sound server's devices.
    explicit Recorder(AudioManager::BackendFactory audioBackends = nullptr);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Opens the file and the devices: 0, or a negative code (everything is released then).
    int prepare(const RecordingParameters& parameters);
    // Starts the threads of a prepared recording: 0 or kFail.
    int32_t start();
    void pause();
    void resume();
    // Ends the threads, releases the devices and completes the file; returns when it is written.
    void stop();

    int state() const { return state_.load(); }

    // The sound sources and the camera the Store switches between recordings.
    AudioManager& audio() { return audio_; }
    const AudioManager& audio() const { return audio_; }
    CameraCapturer& camera() { return camera_; }
    void setCameraEnabled(bool on) { cameraEnabled_ = on; }
    bool cameraEnabled() const { return cameraEnabled_; }

    // No open sound source delivers more than 48000 samples per second or more than 2 channels.
    bool soundFormatsSupported() const;

    // The sample rate the sound is encoded at: the lower of the open sources' rates, or 44100.
    int chooseSampleRate() const;

    const std::string& outputPath() const { return outputPath_; }

  private:
    int prepareSteps(const RecordingParameters& parameters);
    bool usesCamera() const { return cameraEnabled_ && !cameraPath_.empty(); }
    bool soundEnabled() const { return audio_.micEnabled() || audio_.speakerEnabled(); }
    void joinThreads();

    std::atomic<int> state_{kRecorderNeverPrepared};
    Encoder encoder_;
    Rect grabRect_;
    ScreenGrabber grabber_;
    AudioManager audio_;
    CameraCapturer camera_;
    bool cameraEnabled_ = false;
    std::thread captureThread_;
    AudioDrainThread drain_;
    std::string outputPath_;
    std::string cameraPath_;
    PauseGate gate_;  // the screen, capture and drain threads wait here while paused
};

}  // namespace vistrel
