/*
 * Declares effect 4, the radio voice: its members own three lowpasses, two highpasses, a
 * compressor and a distortion, all made and linked by the constructor from one audio context.
 */
#pragma once

#include <memory>

#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 4: distorted and band-limited to a radio link's 500-2000 Hz.
class Astronaut : public Effect {
  public:
    std::unique_ptr<node::BiquadNode> lp1;
    std::unique_ptr<node::BiquadNode> lp2;
    std::unique_ptr<node::BiquadNode> lp3;
    std::unique_ptr<node::BiquadNode> hp1;
    std::unique_ptr<node::BiquadNode> hp2;
    std::unique_ptr<node::DynamicsCompressorNode> comp;
    std::unique_ptr<node::DistortionNode> dist;

    explicit Astronaut(node::AudioContext* ctx);
};

}  // namespace effect
