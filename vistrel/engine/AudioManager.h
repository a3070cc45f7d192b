#pragma once

// The recording's sound: the microphone and speaker capturers, their threads, the
// microphone's noise filter, the silence renderer and the feed into the mixer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "vistrel/engine/AudioCapturer.h"
#include "vistrel/engine/AudioMixer.h"
#include "vistrel/engine/LowPassFir.h"
#include "vistrel/engine/Silence.h"

struct AVCodecContext;

namespace vistrel {

class PauseGate;

class AudioManager {
  public:
    enum State : int { kInitialized = 1, kRunning = 2, kPaused = 3, kStopping = 4 };
    using BackendFactory = std::function<std::unique_ptr<CaptureBackend>(CaptureKind)>;

    explicit AudioManager(BackendFactory backends = nullptr);
    ~AudioManager();
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    // kind 0 microphone, 1 speaker; 0 or E_FAIL.
    int32_t openDevice(int kind);
    int32_t openMicrophone();
    int32_t openSpeaker();

    // 0, 1 when no device is open, or E_FAIL.
    int32_t init(const AVCodecContext* codec);
    // 0, 1 when no device is open, or E_FAIL.
    int32_t start();
    // Capture threads stop reading and the streams pause; resume drops what the
    // devices kept meanwhile. The feed thread runs on.
    void pause();
    void resume();
    // Ends the threads once every queued chunk has reached the mixer; stops the silence.
    void stop();
    void releaseDevices();
    // kind 0 microphone, 1 speaker; only between recordings (no thread reads it then).
    void releaseDevice(int kind);

    // No more input can reach the mixer's sink.
    bool pendingInputDrained() const;

    // The capture threads and the drain wait here while it is closed (the recorder's gate).
    void setPauseGate(PauseGate* gate) { gate_ = gate; }
    void setDenoise(bool on, double level) {
        denoise_ = on;
        denoiseLevel_ = level;
    }
    // Tests: run without the silence renderer (as when it fails to start).
    void setSilenceRendererEnabled(bool enabled) { silenceEnabled_ = enabled; }

    int state() const { return state_.load(); }
    bool micEnabled() const { return micEnabled_.load(); }
    bool speakerEnabled() const { return speakerEnabled_.load(); }
    bool silenceRunning() const { return silenceRunning_; }
    AudioCapturer* microphone() const { return microphone_.get(); }
    AudioCapturer* speaker() const { return speaker_.get(); }
    AudioMixer* mixer() const { return mixer_.get(); }
    const LowPassFir* noiseFilter() const { return fir_.get(); }
    PauseGate* pauseGate() const { return gate_; }

  private:
    void captureLoop(AudioCapturer* capturer, const char* name);
    void feedLoop();
    void feed(AudioCapturer* capturer, bool microphone);
    void joinThreads();

    BackendFactory backends_;
    std::atomic<int> state_{0};
    std::atomic<bool> micEnabled_{false}, speakerEnabled_{false};
    bool denoise_ = false;
    double denoiseLevel_ = 0.0;
    bool silenceEnabled_ = true;
    bool silenceRunning_ = false;
    int frameSize_ = 1024;
    std::unique_ptr<AudioCapturer> microphone_, speaker_;
    std::unique_ptr<AudioMixer> mixer_;
    std::unique_ptr<LowPassFir> fir_;
    Silence silence_;
    PauseGate* gate_ = nullptr;
    std::thread microphoneThread_, speakerThread_, feedThread_;
    std::atomic<int> capturing_{0};     // capture threads still running
    std::atomic<bool> feeding_{false};  // the feed thread still running
    std::vector<uint8_t> planar_;       // the feed thread's chunk rearranged by channel
};

}  // namespace vistrel
