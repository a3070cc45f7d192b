#pragma once

#include <memory>

#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 2: a 700 Hz sweep of a 10 ms delay, high-passed.
class Robot1 : public Effect {
  public:
    std::unique_ptr<node::OscillatorNode> lfo;
    std::unique_ptr<node::DelayNode> delay;
    std::unique_ptr<node::GainNode> depth;
    std::unique_ptr<node::BiquadNode> highpass;

    explicit Robot1(node::AudioContext* ctx);
};

}  // namespace effect
