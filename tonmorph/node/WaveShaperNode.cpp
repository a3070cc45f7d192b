/*
 * Maps each sample through a lookup curve. SetCurve copies the table into the buffer, Process
 * interpolates it channel by channel from the summed input into the output bus, and Dispose
 * releases it.
 */
#include "tonmorph/node/WaveShaperNode.h"

#include <algorithm>
#include <cstring>

namespace kelvane::node {

WaveShaperNode::WaveShaperNode(AudioContext* ctx) : AudioNode(ctx, kProcessor, true, true) {}

bool WaveShaperNode::SetCurve(const float* values, int64_t count) {
    // A null pointer or a failed reservation leaves no curve and returns false. A count of zero or
    // less also clears the curve but returns true.
    if (values == nullptr || count <= 0 || !curve.Reserve(count)) {
        curveLength = 0;
        return count <= 0;
    }
    std::memcpy(curve.data, values, static_cast<size_t>(count) * sizeof(float));
    curve.Resize(count);
    curveLength = count;
    return true;
}

int64_t WaveShaperNode::Process(int32_t) {
    const int64_t n = std::min(curveLength, curve.capacity);
    if (n <= 0) return framesPerBlock;  // no curve: the copy of the input stands
    const float* table = curve.data;
    const float last = static_cast<float>(n - 1);
    const float halfSpan = last * 0.5f;
    // Channels that only one of the two buses has are not written.
    const int channelCount = std::min(summingBus->channels, outputBus->channels);
    for (int c = 0; c < channelCount; ++c) {
        const float* in = summingBus->Samples(c);
        float* out = outputBus->Samples(c);
        for (int64_t i = 0; i < framesPerBlock; ++i) {
            // The input span [-1, 1] maps onto [0, n-1]. With 5 entries halfSpan is 2, so an input
            // of 0.25 gives e=2.5, k=2 and frac=0.5: an even mix of entries 2 and 3.
            const float e = (in[i] + 1.0f) * halfSpan;
            if (!(e >= 0.0f)) {
                out[i] = table[0];
            } else if (e >= last) {
                out[i] = table[n - 1];
            } else {
                // The bound only matters for curves too long for float indices.
                const int64_t k = std::min<int64_t>(static_cast<int64_t>(e), n - 2);
                const float frac = e - static_cast<float>(k);
                out[i] = table[k + 1] * frac + (1.0f - frac) * table[k];
            }
        }
    }
    return framesPerBlock;
}

void WaveShaperNode::Dispose() {
    curve.Clear();
    curveLength = 0;
    AudioNode::Dispose();
}

}  // namespace kelvane::node
