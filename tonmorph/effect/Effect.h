#pragma once

#include <cstdint>
#include <memory>

#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/GainNode.h"

namespace effect {

// Clamps to [lo, hi] the way every effect setting is clamped: a NaN passes unchanged.
inline float Clamp(float v, float lo, float hi) {
    if (lo > v) return lo;
    return v > hi ? hi : v;
}

inline constexpr float kLargestFloat = 3.4028235e38f;
inline constexpr float kSmallestFloat = 1.1754944e-38f;  // the smallest normal value

// Base of the voice effects: a sub-graph entered at Input() and left at `output`.
// The owner calls Dispose() before destroying an effect.
class Effect {
  public:
    int32_t type = 0;
    kelvane::node::AudioContext* context;
    std::unique_ptr<kelvane::node::GainNode> output;

    explicit Effect(kelvane::node::AudioContext* ctx);
    virtual ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    // Slots 0..7.
    virtual void Dispose();
    // Value 0 is the output gain [0, 4]; effects with settings of their own override this.
    virtual void SetParams(const float* values, int32_t count);
    // Output duration divided by input duration.
    virtual float TempoFactor();
    virtual float LatencySeconds();
    virtual kelvane::node::AudioNode* Input();
    virtual kelvane::node::AudioNode* Output();
    virtual void StartSources();
    virtual void ArmSources();

  protected:
    void Link(kelvane::node::AudioNode* from, kelvane::node::AudioNode* to);
};

using kelvane::node::SetValue;

}  // namespace effect
