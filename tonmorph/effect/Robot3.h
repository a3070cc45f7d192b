#pragma once

#include <memory>

#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 22: a 10 ms delay swept by 50 Hz and 500 Hz sawtooths.
class Robot3 : public Effect {
  public:
    std::unique_ptr<node::OscillatorNode> lfo1;
    std::unique_ptr<node::OscillatorNode> lfo2;
    std::unique_ptr<node::GainNode> depth;
    std::unique_ptr<node::DelayNode> delay;

    explicit Robot3(node::AudioContext* ctx);
};

}  // namespace effect
