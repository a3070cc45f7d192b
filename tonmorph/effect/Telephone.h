/*
 * Declares Telephone, which owns each filter and the compressor of its chain through unique
 * pointers.
 */
#pragma once

#include <memory>

#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 18: the 500-2000 Hz band, compressed.
class Telephone : public Effect {
  public:
    // Two equal lowpasses in series give a steeper cut above 2000 Hz.
    std::unique_ptr<node::BiquadNode> lp1;
    std::unique_ptr<node::BiquadNode> lp2;
    std::unique_ptr<node::BiquadNode> hp1;
    std::unique_ptr<node::BiquadNode> hp2;
    std::unique_ptr<node::DynamicsCompressorNode> comp;

    explicit Telephone(node::AudioContext* ctx);
};

}  // namespace effect
