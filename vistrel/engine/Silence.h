#pragma once

// Plays silence on the default output while a recording captures it, so the
// output's monitor keeps delivering sound at a steady pace.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/pulse/CaptureStream.h"
#include "platform/pulse/PlaybackStream.h"

namespace vistrel {

// What the silence thread shares with its starter.
struct SilenceThreadState {
    platform::pulse::DefaultDevices device;
    platform::pulse::PlaybackStream stream;
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;  // the started event
    bool ended = false;    // the thread has finished
    std::atomic<bool> stopRequested{false};
    std::atomic<int32_t> result{0};  // the failure the thread met, for the starter
    uint32_t exitCode = 0;
};

// The thread body: opens a playback stream of zeros, pre-fills it, raises its
// priority, signals `started`, then keeps it fed until asked to stop.
void SilenceBgThread(SilenceThreadState* state);

class Silence {
  public:
    Silence() = default;
    ~Silence();
    Silence(const Silence&) = delete;
    Silence& operator=(const Silence&) = delete;

    // 0 once silence plays, or E_FAIL (logged).
    int32_t start();
    // 0; 128 when the thread ended with another code; 121 when it cannot be read.
    int32_t stop();
    bool running() const { return thread_.joinable(); }

  private:
    std::thread thread_;
    std::unique_ptr<SilenceThreadState> state_;
};

}  // namespace vistrel
