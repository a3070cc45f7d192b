#pragma once

#include <memory>

#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 1: a delay swept between 0 and 0.1 s at 5 Hz.
class Alien : public Effect {
  public:
    std::unique_ptr<node::DelayNode> delay;
    std::unique_ptr<node::OscillatorNode> lfo;
    std::unique_ptr<node::GainNode> depth;

    explicit Alien(node::AudioContext* ctx);
};

}  // namespace effect
