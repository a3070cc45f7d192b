/*
 * Declares effect 6, owning the pitch shifter and compressor that its constructor chains into the
 * base output.
 */
#pragma once

#include <memory>

#include "tonmorph/composite/Jungle.h"
#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 6: up by 22.5 %, compressed.
class Female : public Effect {
  public:
    std::unique_ptr<composite::Jungle> pitch;
    std::unique_ptr<node::DynamicsCompressorNode> comp;

    explicit Female(node::AudioContext* ctx);
};

}  // namespace effect
