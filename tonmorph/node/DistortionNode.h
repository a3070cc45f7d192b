#pragma once

#include "tonmorph/node/WaveShaperNode.h"

namespace kelvane::node {

// A wave shaper with its own soft-clipping curve of one entry per hertz of the sample
// rate, rebuilt by every Initialize from `amount` (0.5 steep, 1.0 harder). A
// negative or NaN amount is built as 0, which keeps the curve's denominator positive.
class DistortionNode : public WaveShaperNode {
  public:
    float amount = 0.5f;

    explicit DistortionNode(AudioContext* ctx);

    // Returns -1 when the curve cannot be allocated; the node then passes its input.
    int32_t Initialize(int32_t rate, int64_t frames) override;

  private:
    bool BuildCurve(int32_t entries);
};

}  // namespace kelvane::node
