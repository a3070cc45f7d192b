#pragma once

#include <memory>

#include "tonmorph/composite/Composite.h"
#include "tonmorph/node/BiquadNode.h"
#include "tonmorph/node/WaveShaperNode.h"

namespace kelvane::composite {

// A lowpass swept by the input's own envelope: the cut-off is 50 Hz plus 2^13.5 times
// the 10 Hz-smoothed magnitude of the input, frame by frame.
class AutoWah : public Composite {
  public:
    static constexpr int64_t kRectifierLength = 65536;

    std::unique_ptr<node::WaveShaperNode> shaper;
    std::unique_ptr<node::BiquadNode> follower;
    std::unique_ptr<node::GainNode> depthGain;
    std::unique_ptr<node::BiquadNode> filter;

    explicit AutoWah(node::AudioContext* ctx);
};

}  // namespace kelvane::composite
