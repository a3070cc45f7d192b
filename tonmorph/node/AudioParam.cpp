#include "tonmorph/node/AudioParam.h"

#include "tonmorph/node/FrameTime.h"

namespace kelvane::node {

AudioParam::AudioParam(AudioContext* ctx, float initialValue) : AudioNode(ctx, kParameter, true, true) {
    channels = 1;
    defaultValue = initialValue;
}

void AudioParam::SetChannels(int16_t) {}

int64_t AudioParam::Process(int32_t) {
    AudioBus& out = *outputBus;
    constantBlock = events.empty() && summingBus->silent;
    if (constantBlock) {
        out.Fill(defaultValue);
    } else {
        out.Resize(out.channels, framesPerBlock);
        out.SetFrames(framesPerBlock);
        const float* audio = summingBus->Samples(0);
        float* dst = out.Samples(0);
        for (int64_t i = 0; i < framesPerBlock; ++i) {
            // Parameter time advances in whole milliseconds.
            const int64_t tMs = FramesToMs(position + i, sampleRate);
            dst[i] = ValueAt(tMs) + audio[i];
        }
    }
    position += framesPerBlock;
    return framesPerBlock;
}

void AudioParam::Reset() {
    position = 0;
}

void AudioParam::Dispose() {
    events.clear();
    AudioNode::Dispose();
}

}  // namespace kelvane::node
