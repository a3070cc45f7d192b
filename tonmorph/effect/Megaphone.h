/*
 * Declares Megaphone, which owns each node of its band-pass, distortion and compression chain
 * through unique pointers.
 */
#pragma once

#include <memory>

#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 20: the 500-2000 Hz band, then distorted and compressed.
class Megaphone : public Effect {
  public:
    std::unique_ptr<node::DynamicsCompressorNode> comp;
    std::unique_ptr<node::DistortionNode> dist;
    // Two equal lowpasses in series cut above 2000 Hz more steeply than one would.
    std::unique_ptr<node::BiquadNode> lp1;
    std::unique_ptr<node::BiquadNode> lp2;
    std::unique_ptr<node::BiquadNode> hp1;
    std::unique_ptr<node::BiquadNode> hp2;

    explicit Megaphone(node::AudioContext* ctx);
};

}  // namespace effect
