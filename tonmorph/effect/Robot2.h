#pragma once

#include <memory>

#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 3: a 10 ms delay swept by 50 Hz and 1000 Hz sawtooths and a 50 Hz sine.
class Robot2 : public Effect {
  public:
    std::unique_ptr<node::OscillatorNode> lfo1;
    std::unique_ptr<node::OscillatorNode> lfo2;
    std::unique_ptr<node::OscillatorNode> lfo3;
    std::unique_ptr<node::GainNode> depth;
    std::unique_ptr<node::DelayNode> delay;

    explicit Robot2(node::AudioContext* ctx);
};

}  // namespace effect
