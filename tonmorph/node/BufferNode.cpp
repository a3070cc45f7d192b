/*
 * Plays in-memory material that SetBuffer copies into the summing bus, looping it without end.
 * Initialize takes the material's channel count before the base setup, so the buffer should be set
 * first. ReadFrames copies wrapped ranges of each shared channel into the output bus at a given
 * offset.
 */
#include "tonmorph/node/BufferNode.h"

#include <algorithm>

namespace kelvane::node {

BufferNode::BufferNode(AudioContext* ctx) : SourceNode(ctx) {}

void BufferNode::SetBuffer(const AudioBus* bus) {
    if (bus == nullptr || Disposed()) return;
    summingBus->CopyFrom(*bus);
    summingBus->silent = false;
}

int32_t BufferNode::Initialize(int32_t rate, int64_t frames) {
    if (!Disposed() && summingBus->channels > 0) channels = summingBus->channels;
    return SourceNode::Initialize(rate, frames);
}

int64_t BufferNode::ReadFrames(int64_t busOffset, int64_t frames) {
    if (Disposed()) return kNoMoreFrames;
    const AudioBus& material = *summingBus;
    const int64_t total = material.Frames();
    if (total <= 0) return kNoMoreFrames;  // nothing to play: the range counts as played
    // The cursor is wrapped into [0, total) even when it is negative: a cursor of -3 over 10
    // frames gives 7.
    int64_t p = ((cursor % total) + total) % total;
    int64_t written = 0;
    const int count = std::min<int>(channels, material.channels);
    // Each pass copies up to the material's end. For example, 8 frames from position 7 of 10 copy
    // 3, wrap to 0, then copy 5.
    while (written < frames) {
        const int64_t end = std::min(p + (frames - written), total);
        const int64_t k = end - p;
        for (int c = 0; c < count; ++c) {
            outputBus->channel[c]->Write(material.Samples(c), k, p, busOffset + written);
        }
        p = end % total;
        written += k;
    }
    outputBus->silent = false;
    return written;
}

int32_t BufferNode::SourceSampleRate() {
    return Disposed() ? 0 : summingBus->sampleRate;
}

int64_t BufferNode::DurationMs() {
    const int32_t rate = SourceSampleRate();
    if (rate <= 0) return 0;
    return static_cast<int64_t>(static_cast<float>(summingBus->Frames()) / static_cast<float>(rate) *
                                1000.0f);
}

}  // namespace kelvane::node
