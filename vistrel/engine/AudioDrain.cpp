#include "vistrel/engine/AudioDrain.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <chrono>

#include "vistrel/engine/AudioManager.h"
#include "vistrel/engine/Encoder.h"
#include "vistrel/engine/Log.h"
#include "vistrel/engine/PauseGate.h"

namespace vistrel {

void AudioDrainThread::start(AudioManager* manager, Encoder* encoder, PauseGate* gate,
                             std::function<bool()> stopping) {
    join();
    manager_ = manager;
    encoder_ = encoder;
    gate_ = gate;
    stopping_ = std::move(stopping);
    written_ = 0;
    thread_ = std::thread(&AudioDrainThread::run, this);
}

void AudioDrainThread::join() {
    if (thread_.joinable()) thread_.join();
}

void AudioDrainThread::run() {
    using Clock = std::chrono::steady_clock;
    AVFrame* frame = av_frame_alloc();
    if (frame == nullptr) return;
    auto lastProgress = Clock::now();
    bool sawStop = false;
    for (;;) {
        if (gate_ != nullptr) gate_->pass();
        // Read before pulling: what was drained by then is all in the sink.
        const bool stopping = stopping_();
        if (stopping && !sawStop) {
            sawStop = true;  // the wait for the last input starts now, not at the last frame before a pause
            lastProgress = Clock::now();
        }
        const bool drained = stopping && manager_->pendingInputDrained();
        AudioMixer* mixer = manager_->mixer();
        while (mixer != nullptr && mixer->pullFrame(frame) == 0) {
            encoder_->writeAudioFrame(frame);
            mixer->releaseFrame(frame);
            written_.fetch_add(1);
            lastProgress = Clock::now();
        }
        if (drained) break;
        // A source whose thread ended on an error, or output a failed conversion left
        // inside a resampler, must not hold the stop forever.
        if (stopping && Clock::now() - lastProgress > std::chrono::milliseconds(kGiveUpMs)) {
            writeLog("Recorder", __LINE__, "Audio drain ends with input left undrained");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    av_frame_free(&frame);
}

}  // namespace vistrel
