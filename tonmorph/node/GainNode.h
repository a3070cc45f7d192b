#pragma once

#include <memory>

#include "tonmorph/node/AudioParam.h"

namespace kelvane::node {

// Multiplies every channel by the gain parameter, frame by frame. Negative gains
// act as 0, so a gain node never inverts the phase.
class GainNode : public AudioNode {
  public:
    std::unique_ptr<AudioParam> gain;

    GainNode(AudioContext* ctx, float initialGain);

    int32_t Initialize(int32_t rate, int64_t frames) override;
    int64_t Process(int32_t flags) override;
    void Reset() override;
    void Dispose() override;
    bool WritesWholeOutput() const override;
};

}  // namespace kelvane::node
