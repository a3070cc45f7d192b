#pragma once

#include <memory>

#include "tonmorph/composite/Jungle.h"
#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 11: four ever lower copies of the voice at once, compressed together.
class Transformer : public Effect {
  public:
    std::unique_ptr<node::GainNode> input;
    std::unique_ptr<composite::Jungle> pitch1;
    std::unique_ptr<composite::Jungle> pitch2;
    std::unique_ptr<composite::Jungle> pitch3;
    std::unique_ptr<composite::Jungle> pitch4;
    std::unique_ptr<node::DynamicsCompressorNode> comp;

    explicit Transformer(node::AudioContext* ctx);
};

}  // namespace effect
