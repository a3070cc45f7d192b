#pragma once

// Internal to the sound layer: one client connection with a threaded loop of its
// own, the loop lock as a scope, and deadlines that bound every wait on the loop.

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdint>

namespace platform::pulse {

class LoopLock {
  public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

// The loop, its context and at most one stream. All calls into them are made with
// the loop locked, except creation and destruction.
struct ServerConnection {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool loopRunning = false;

    ServerConnection() = default;
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;
    ~ServerConnection();

    // Creates the loop and connects (never starting a server), waiting at most timeoutMs.
    // Returns a StreamResult; the server's error number goes to *lastError.
    int32_t Connect(const char* clientName, int32_t timeoutMs, std::atomic<int32_t>* lastError);

    // Waits, with the loop locked, until the stream is ready; a StreamResult.
    int32_t WaitStreamReady(int32_t timeoutMs, std::atomic<int32_t>* lastError);

    bool ContextUsable() const { return pa_context_get_state(context) == PA_CONTEXT_READY; }
    bool StreamUsable() const { return ContextUsable() && pa_stream_get_state(stream) == PA_STREAM_READY; }
    void Wake() { pa_threaded_mainloop_signal(loop, 0); }
};

// Every event a waiting call may care about just wakes it; the waiter re-checks.
void WakeConnection(void* connection);

// A one-shot deadline on the loop; created and destroyed with the loop locked.
class Deadline {
  public:
    Deadline(ServerConnection* connection, int32_t timeoutMs);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool Passed() const { return passed_; }

  private:
    static void OnFire(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata);

    ServerConnection* connection_;
    pa_time_event* event_ = nullptr;
    bool passed_ = false;
};

// Starts a context operation whose callback calls `Finish`, then waits for it with
// the loop locked, bounded by the deadline; a StreamResult.
struct OperationWait {
    ServerConnection* connection;
    bool done = false;
    bool success = false;
    void Finish(bool ok) {
        done = true;
        success = ok;
        connection->Wake();
    }
    int32_t Await(pa_operation* operation, int32_t timeoutMs, std::atomic<int32_t>* lastError,
                  const std::atomic<bool>* interrupted = nullptr);
};

}  // namespace platform::pulse
