#pragma once

#include <memory>

#include "tonmorph/composite/AutoWah.h"
#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 15: the voice through an envelope-swept lowpass and a dark lowpass, compressed together
// with a looped background recording. Settings (by index): lowpass frequency, wah follower
// frequency, wah depth (the sweep gain is 2^(depth + 10), depth in [0, 4]), wah Q, input,
// background and output gains.
class UnderWater : public Effect {
  public:
    std::unique_ptr<node::BiquadNode> lowpass;
    std::unique_ptr<node::DynamicsCompressorNode> comp;
    std::unique_ptr<node::FileReaderNode> music;
    std::unique_ptr<composite::AutoWah> wah;
    std::unique_ptr<node::GainNode> input;
    std::unique_ptr<node::GainNode> background;

    explicit UnderWater(node::AudioContext* ctx);
};

}  // namespace effect
