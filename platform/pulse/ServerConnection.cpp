/*
 * Connects a client to the sound server on a threaded loop of its own, and bounds each wait on
 * that loop with a one-shot timer. Context state changes, the timer and operation callbacks only
 * signal the loop. The waits in Connect, WaitStreamReady and OperationWait::Await then re-read the
 * state after each wake, and stop on ready, failure, interruption or the deadline. These waits
 * need the loop lock held, because pa_threaded_mainloop_wait drops the lock while sleeping and
 * retakes it afterwards.
 */
#include "platform/pulse/ServerConnection.h"

#include <algorithm>

#include "platform/pulse/PlaybackStream.h"

namespace platform::pulse {

namespace {

void OnContextState(pa_context*, void* userdata) {
    WakeConnection(userdata);
}

}  // namespace

void WakeConnection(void* connection) {
    static_cast<ServerConnection*>(connection)->Wake();
}

ServerConnection::~ServerConnection() {
    // The loop is created first, so without it there is no context or stream to release.
    if (loop == nullptr) return;
    // While the loop thread runs, it may touch these objects, so teardown takes the lock. Before
    // the thread starts, nothing else can touch them.
    if (loopRunning) pa_threaded_mainloop_lock(loop);
    if (stream != nullptr) {
        // Callbacks are cleared first so the loop thread cannot call into this object while it is
        // being torn down.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_READY) pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    if (context != nullptr) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    if (loopRunning) {
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
    }
    pa_threaded_mainloop_free(loop);
}

int32_t ServerConnection::Connect(const char* clientName, int32_t timeoutMs,
                                  std::atomic<int32_t>* lastError) {
    loop = pa_threaded_mainloop_new();
    // Early returns leave partly built objects behind; the destructor frees whichever of them are
    // non-null.
    if (loop == nullptr) return kStreamNoMemory;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), clientName);
    if (context == nullptr) return kStreamNoMemory;
    pa_context_set_state_callback(context, &OnContextState, this);
    if (pa_threaded_mainloop_start(loop) < 0) return kStreamNoMemory;
    // This tells the destructor whether it has to lock and stop the loop thread.
    loopRunning = true;

    LoopLock lock(loop);
    // The deadline is created under the lock, as Deadline requires, and it is destroyed before the
    // lock on return.
    Deadline deadline(this, timeoutMs);
    // A library must not start a sound server of its own.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        lastError->store(pa_context_errno(context));
        return kStreamNoServer;
    }
    // The order of the checks makes a ready context win over a passed deadline. A context found
    // ready just after the timer fired still counts as connected.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) return kStreamOk;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            lastError->store(pa_context_errno(context));
            return kStreamNoServer;
        }
        if (deadline.Passed()) return kStreamTimedOut;
        pa_threaded_mainloop_wait(loop);
    }
}

// Expects the loop locked and the stream set. Only loop signals end a sleep here, so the stream's
// state callback has to signal the loop; otherwise the wait runs until the deadline.
int32_t ServerConnection::WaitStreamReady(int32_t timeoutMs, std::atomic<int32_t>* lastError) {
    Deadline deadline(this, timeoutMs);
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) return kStreamOk;
        if (!PA_STREAM_IS_GOOD(state)) {
            lastError->store(pa_context_errno(context));
            // If the stream failed while the context is still ready, the server refused this
            // stream. If the context failed too, the connection is gone.
            return ContextUsable() ? kStreamRejected : kStreamDisconnected;
        }
        if (deadline.Passed()) return kStreamTimedOut;
        pa_threaded_mainloop_wait(loop);
    }
}

Deadline::Deadline(ServerConnection* connection, int32_t timeoutMs) : connection_(connection) {
    // Negative timeouts clamp to zero, so the timer is due at once. For example, 250 ms becomes
    // 250000 µs past the current real-time clock.
    const auto usec = static_cast<pa_usec_t>(std::max<int32_t>(timeoutMs, 0)) * PA_USEC_PER_MSEC;
    event_ = pa_context_rttime_new(connection->context, pa_rtclock_now() + usec, &Deadline::OnFire, this);
    // Without a timer nothing could bound the wait: treat it as already passed.
    if (event_ == nullptr) passed_ = true;
}

Deadline::~Deadline() {
    // Freeing the timer here keeps OnFire from ever reaching a destroyed Deadline.
    if (event_ != nullptr) pa_threaded_mainloop_get_api(connection_->loop)->time_free(event_);
}

void Deadline::OnFire(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* self = static_cast<Deadline*>(userdata);
    // This runs on the loop thread. It sets the flag before waking the waiter, which re-checks
    // Passed.
    self->passed_ = true;
    self->connection_->Wake();
}

int32_t OperationWait::Await(pa_operation* operation, int32_t timeoutMs, std::atomic<int32_t>* lastError,
                             const std::atomic<bool>* interrupted) {
    // A null operation means the request was never sent, so it is reported as a lost connection
    // with the context's error number.
    if (operation == nullptr) {
        lastError->store(pa_context_errno(connection->context));
        return kStreamDisconnected;
    }
    Deadline deadline(connection, timeoutMs);
    int32_t result = kStreamOk;
    // Checks come in order: interruption, then a lost connection, then the deadline. The
    // interrupted flag is only seen after something wakes the loop.
    while (!done) {
        // While a stream exists, a stream that is no longer ready also ends the wait.
        const bool usable =
            connection->stream != nullptr ? connection->StreamUsable() : connection->ContextUsable();
        if (interrupted != nullptr && interrupted->load()) {
            result = kStreamInterrupted;
        } else if (!usable) {
            result = kStreamDisconnected;
        } else if (deadline.Passed()) {
            result = kStreamTimedOut;
        }
        if (result != kStreamOk) break;
        pa_threaded_mainloop_wait(connection->loop);
    }
    // A cancelled operation never calls back, so this waiter may go out of scope.
    if (!done) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    // The callback came, but it reported failure.
    if (result == kStreamOk && !success) {
        lastError->store(pa_context_errno(connection->context));
        result = kStreamDisconnected;
    }
    return result;
}

}  // namespace platform::pulse
