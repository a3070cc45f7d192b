/*
 * Plays silence on the default output device from a background thread. start queries the default
 * devices and allocates a fresh shared state. It then launches SilenceBgThread and blocks on the
 * state's condition variable until the thread reports either started or ended. The thread opens a
 * 16-bit stream at the device's rate and channels, pre-fills it with zeros and raises its
 * priority. It then signals started and keeps writing zero blocks until stop sets stopRequested
 * and interrupts the stream.
 */
#include "vistrel/engine/Silence.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/pulse/ThreadPriority.h"
#include "vistrel/engine/HResult.h"
#include "vistrel/engine/Log.h"

namespace vistrel {

using platform::pulse::kStreamInterrupted;
using platform::pulse::kStreamNoServer;
using platform::pulse::kStreamOk;
using platform::pulse::kStreamTimedOut;

namespace {

constexpr int32_t kBufferMs = 50;
constexpr int32_t kBlockMs = 10;

uint32_t Hr(int32_t value) {
    return static_cast<uint32_t>(value);
}

// Ends the thread on a failure: the starter reads `result`; the exit code stays 0.
void Finish(SilenceThreadState* state, int32_t result) {
    // The stream is closed before ended is set, so a starter woken by ended finds the stream
    // already closed.
    state->stream.Close();
    std::lock_guard<std::mutex> guard(state->lock);
    // Only failures overwrite result; start reads it only when the thread ended without signalling
    // started.
    if (result != kOk) state->result.store(result);
    state->ended = true;
    state->changed.notify_all();
}

}  // namespace

void SilenceBgThread(SilenceThreadState* state) {
    writeLog("SilenceBgThread", __LINE__, "================== Play silence thread ====================");
    writeLog("SilenceBgThread", __LINE__, "Activate audio client");
    const platform::pulse::DeviceSampleFormat& device = state->device.outputFormat;
    // A device that reports no rate or no channels cannot size a stream, so the thread ends before
    // opening one.
    if (device.sampleRate <= 0 || device.channels <= 0) {
        writeLog("SilenceBgThread", __LINE__, "IAudioClient::GetMixFormat failed: hr = 0x%08x\n", Hr(kFail));
        return Finish(state, kFail);
    }
    platform::pulse::PlaybackFormat format;
    format.sampleRate = device.sampleRate;
    format.channels = device.channels;
    format.bitsPerSample = 16;  // zeros are zeros in any format the server converts from
    const int64_t frameBytes = 2 * device.channels;
    // At 48000 Hz stereo a frame is 4 bytes, the 50 ms buffer is 9600 bytes and the 10 ms start
    // threshold is 1920 bytes.
    format.bufferBytes = frameBytes * device.sampleRate * kBufferMs / 1000;
    format.startBytes = frameBytes * device.sampleRate * kBlockMs / 1000;

    writeLog("SilenceBgThread", __LINE__, "Initialize audio render client");
    int32_t opened = state->stream.Open(format, "Silence");
    if (opened != kStreamOk) {
        // Both branches log the same kFail value; only the message tells an unreachable server
        // from a refused stream.
        const bool unreachable = opened == kStreamNoServer || opened == kStreamTimedOut;
        writeLog("SilenceBgThread", __LINE__,
                 unreachable ? "IMMDevice::Activate(IAudioClient) failed: hr = 0x%08x"
                             : "IAudioClient::Initialize failed: hr 0x%08x\n",
                 Hr(kFail));
        return Finish(state, kFail);
    }
    const int64_t room = state->stream.WritableBytes();
    // A negative writable size is a failed query. Zero is accepted and simply skips the pre-fill.
    if (room < 0) {
        writeLog("SilenceBgThread", __LINE__, "IAudioClient::GetBufferSize failed: hr 0x%08x\n", Hr(kFail));
        return Finish(state, kFail);
    }

    writeLog("SilenceBgThread", __LINE__, "Get audio render client");
    const int64_t blockBytes = frameBytes * device.sampleRate * kBlockMs / 1000;
    // One zero buffer serves both the pre-fill of room bytes and every loop write of blockBytes,
    // so it is sized for the larger of the two.
    const std::vector<uint8_t> zeros(static_cast<size_t>(std::max(room, blockBytes)), 0);
    // Pre-fill: the whole room at once, so playback starts at once.
    if (room > 0 && state->stream.Write(zeros.data(), room) != kStreamOk) {
        writeLog("SilenceBgThread", __LINE__,
                 "IAudioRenderClient::GetBuffer failed on pre-fill: hr = 0x%08x\n", Hr(kFail));
        return Finish(state, kFail);
    }

    writeLog("SilenceBgThread", __LINE__, "Register playback");
    const int32_t priority =
        platform::pulse::RaiseCurrentThreadPriority(platform::pulse::ThreadPriority::kPlayback);
    // A nonzero priority result ends the thread before started is signalled, so start sees ended
    // and returns kFail.
    if (priority != 0) {
        writeLog("SilenceBgThread", __LINE__, "AvSetMmThreadCharacteristics failed: last error = %u\n",
                 static_cast<unsigned>(priority));
        return Finish(state, kFail);
    }
    writeLog("SilenceBgThread", __LINE__, "Start audio client");
    {
        // started is set under the lock before notifying, so start's predicate wait cannot miss
        // it.
        std::lock_guard<std::mutex> guard(state->lock);
        state->started = true;
        state->changed.notify_all();
    }
    writeLog("SilenceBgThread", __LINE__, "Start fill zero loop");

    // Each Write waits until the server asks for more, then hands it zeros.
    int32_t result = kOk;
    while (!state->stopRequested.load()) {
        const int32_t written = state->stream.Write(zeros.data(), blockBytes);
        // An interrupted write counts as a normal end only after a stop request. Any other non-OK
        // write, including an interruption without a stop, ends the thread with kFail.
        if (written == kStreamInterrupted && state->stopRequested.load()) break;
        if (written != kStreamOk) {
            writeLog("SilenceBgThread", __LINE__, "IAudioRenderClient::GetBuffer failed: hr = 0x%08x\n",
                     Hr(kFail));
            result = kFail;
            break;
        }
    }
    if (result == kOk)
        writeLog("SilenceBgThread", __LINE__, "================== End silence thread ====================");
    Finish(state, result);
}

Silence::~Silence() {
    stop();
}

int32_t Silence::start() {
    // A running thread makes start a no-op returning kOk, so repeated calls keep a single thread.
    if (thread_.joinable()) return kOk;
    writeLog("Silence", __LINE__, "====================== Start silence thread =====================");
    writeLog("Silence", __LINE__, "Create hStartedEvent");
    writeLog("Silence", __LINE__, "Create hStopEvent");
    state_ = std::make_unique<SilenceThreadState>();
    // Preset so that start has a code to report even before the thread stores a failure.
    state_->result.store(kUnexpected);

    writeLog("Silence", __LINE__, "Get default device");
    const int32_t found = platform::pulse::QueryDefaultDevices(&state_->device);
    // An empty output name counts as no default device, even when the query itself succeeded.
    if (found != kStreamOk || state_->device.outputName.empty()) {
        if (found != kStreamOk) {
            std::printf("CoCreateInstance(IMMDeviceEnumerator) failed: hr = 0x%08x\n", Hr(kFail));
        } else {
            std::printf("IMMDeviceEnumerator::GetDefaultAudioEndpoint failed: hr = 0x%08x\n", Hr(kFail));
        }
        writeLog("Silence", __LINE__, "get_def_device failed: hr = 0x%08x\n", Hr(kFail));
        state_.reset();
        return kFail;
    }

    writeLog("Silence", __LINE__, "Create silence thread");
    try {
        // The thread gets a raw pointer to the state. The state is freed only after a join, or
        // when no thread was created.
        thread_ = std::thread(&SilenceBgThread, state_.get());
    } catch (const std::system_error& error) {
        writeLog("Silence", __LINE__, "CreateThread failed: last error is %u\n",
                 static_cast<unsigned>(error.code().value()));
        state_.reset();
        return kFail;
    }
    bool started = false;
    {
        std::unique_lock<std::mutex> lock(state_->lock);
        // Either flag ends the wait. Each early failure in the thread goes through Finish, which
        // sets ended.
        state_->changed.wait(lock, [this] { return state_->started || state_->ended; });
        started = state_->started;
    }
    if (started) return kOk;
    writeLog("Silence", __LINE__, "Thread aborted before starting to play silence: hr = 0x%08x\n",
             Hr(state_->result.load()));
    // After a failed start the thread is joined and the state freed, so thread_ is no longer
    // joinable and a later stop does nothing.
    thread_.join();
    state_.reset();
    return kFail;
}

int32_t Silence::stop() {
    if (!thread_.joinable()) return kOk;  // never started, or start failed
    // The flag is set before Interrupt, so the loop treats the interrupted write as a stop and not
    // as a failure.
    state_->stopRequested.store(true);
    state_->stream.Interrupt();
    thread_.join();
    // Read before the state is freed, because the state holds it; a nonzero value makes stop
    // return 128 instead of kOk.
    const uint32_t exitCode = state_->exitCode;
    state_.reset();
    if (exitCode != 0) {
        std::printf("Silence thread exit code is %u; expected 0\n", exitCode);
        return 128;
    }
    return kOk;
}

}  // namespace vistrel
