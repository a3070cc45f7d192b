/*
 * Applies the owned gain parameter to the mixed input. The parameter is connected as an input, so
 * its output bus holds this block's gain values when Process runs. Each sample is multiplied by
 * its gain clamped at 0.
 */
#include "tonmorph/node/GainNode.h"

#include <algorithm>

#include "tonmorph/node/OwnedParam.h"

namespace kelvane::node {

GainNode::GainNode(AudioContext* ctx, float initialGain) : AudioNode(ctx, kProcessor, true, true) {
    gain = CreateOwnedParam(*this, initialGain);
}

int32_t GainNode::Initialize(int32_t rate, int64_t frames) {
    const int32_t rc = AudioNode::Initialize(rate, frames);
    if (gain) gain->Initialize(rate, frames);
    return rc;
}

int64_t GainNode::Process(int32_t) {
    // Without its parameter the node leaves the copy of its input in place.
    if (!gain || gain->Disposed()) return framesPerBlock;
    const float* g = gain->outputBus->Samples(0);
    // Only channels that both buses have are written; any extra output channels keep their earlier
    // contents.
    const int channelCount = std::min(summingBus->channels, outputBus->channels);
    if (gain->ConstantBlock()) {
        // One factor for the block: the same products, without a per-frame look at the parameter.
        const float k = std::max(0.0f, g[0]);
        for (int c = 0; c < channelCount; ++c) {
            const float* in = summingBus->Samples(c);
            float* out = outputBus->Samples(c);
            // A factor of exactly 1 copies the samples instead of multiplying them.
            if (k == 1.0f) {
                std::copy_n(in, framesPerBlock, out);
            } else {
                for (int64_t i = 0; i < framesPerBlock; ++i) out[i] = in[i] * k;
            }
        }
        return framesPerBlock;
    }
    for (int c = 0; c < channelCount; ++c) {
        const float* in = summingBus->Samples(c);
        float* out = outputBus->Samples(c);
        for (int64_t i = 0; i < framesPerBlock; ++i) out[i] = in[i] * std::max(0.0f, g[i]);
    }
    return framesPerBlock;
}

bool GainNode::WritesWholeOutput() const {
    // Reports a whole write only when the node is enabled, its input has signal and a live
    // parameter exists; otherwise Process leaves the copy of the input.
    return enabled && !summingBus->silent && gain && !gain->Disposed();
}

void GainNode::Reset() {
    if (gain) gain->Reset();
}

void GainNode::Dispose() {
    DisposeOwnedParam(gain);
    AudioNode::Dispose();
}

}  // namespace kelvane::node
