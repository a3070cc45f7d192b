#pragma once

// The audio drain: takes the mixer's frames to the encoder every 5 ms until the
// recording stops and no more input can reach the mixer.

#include <atomic>
#include <functional>
#include <thread>

namespace vistrel {

class AudioManager;
class Encoder;
class PauseGate;

class AudioDrainThread {
  public:
    AudioDrainThread() = default;
    ~AudioDrainThread() { join(); }
    AudioDrainThread(const AudioDrainThread&) = delete;
    AudioDrainThread& operator=(const AudioDrainThread&) = delete;

    // `stopping` tells when the recording is stopping; `gate` (may be null) holds it while paused.
    void start(AudioManager* manager, Encoder* encoder, PauseGate* gate, std::function<bool()> stopping);
    // Waits for the thread (when started).
    void join();
    int64_t framesWritten() const { return written_.load(); }

    // Without any frame for this long while stopping, the input is taken as lost.
    static constexpr int kGiveUpMs = 1000;

  private:
    void run();

    AudioManager* manager_ = nullptr;
    Encoder* encoder_ = nullptr;
    PauseGate* gate_ = nullptr;
    std::function<bool()> stopping_;
    std::thread thread_;
    std::atomic<int64_t> written_{0};
};

}  // namespace vistrel
