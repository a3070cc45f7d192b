/*
 * Renders one block of a parameter's values. Where no events are scheduled and the connected input
 * is silent, the output is the constant default, and the fill is skipped while the bus still holds
 * that same value. Otherwise each frame is the timeline value at the current position plus the
 * connected audio. Reset rewinds that position.
 */
#include "tonmorph/node/AudioParam.h"

#include <bit>

#include "tonmorph/node/FrameTime.h"

namespace kelvane::node {

AudioParam::AudioParam(AudioContext* ctx, float initialValue) : AudioNode(ctx, kParameter, true, true) {
    // One channel. SetChannels below ignores later requests, so Initialize always sizes both buses
    // to one channel.
    channels = 1;
    defaultValue = initialValue;
}

void AudioParam::SetChannels(int16_t) {}

int64_t AudioParam::Process(int32_t) {
    AudioBus& out = *outputBus;
    constantBlock = events.empty() && summingBus->silent;
    // Compared by bits, so that a NaN default still counts as unchanged and a change between 0 and
    // -0 refills the bus.
    const uint32_t bits = std::bit_cast<uint32_t>(defaultValue);
    const bool stillFilled = filled && !outputFromSum && bits == filledBits && out.channels == 1 &&
                             out.Frames() == framesPerBlock && out.channel[0]->capacity == framesPerBlock;
    if (constantBlock && !stillFilled) {
        out.Fill(defaultValue);
        filled = true;
        filledBits = bits;
    } else if (!constantBlock) {
        filled = false;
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
    // Advances on constant blocks too, so the timeline stays aligned with the frames rendered.
    position += framesPerBlock;
    return framesPerBlock;
}

void AudioParam::Reset() {
    position = 0;
    filled = false;
}

void AudioParam::Dispose() {
    events.clear();
    AudioNode::Dispose();
}

}  // namespace kelvane::node
