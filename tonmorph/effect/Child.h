#pragma once

#include <memory>

#include "tonmorph/composite/Equalizer3Band.h"
#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 7: equalised, raised by half an octave, high-passed.
class Child : public Effect {
  public:
    std::unique_ptr<node::PhaseVocoderNode> vocoder;
    std::unique_ptr<composite::Equalizer3Band> eq;
    std::unique_ptr<node::BiquadNode> highpass;

    explicit Child(node::AudioContext* ctx);
};

}  // namespace effect
