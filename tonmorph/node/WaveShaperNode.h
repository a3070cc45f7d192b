#pragma once

#include "tonmorph/node/AudioNode.h"
#include "tonmorph/node/Buffer.h"

namespace kelvane::node {

// Maps every sample through a lookup curve spanning the input range [-1, 1], with
// linear interpolation between entries and the end entries held beyond that range.
// Owners fill `curve` and `curveLength` directly (or through SetCurve); only the
// first min(curveLength, curve.capacity) entries are ever read. Without a curve the
// input passes unchanged, as it would through a straight line; a NaN sample maps to
// the first entry.
class WaveShaperNode : public AudioNode {
  public:
    Buffer<float> curve;
    int64_t curveLength = 0;

    explicit WaveShaperNode(AudioContext* ctx);

    // Copies `count` entries; false (and no curve) when they cannot be stored.
    bool SetCurve(const float* values, int64_t count);

    int64_t Process(int32_t flags) override;
    void Dispose() override;
};

}  // namespace kelvane::node
