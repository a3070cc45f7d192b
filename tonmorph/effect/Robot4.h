#pragma once

#include <memory>

#include "tonmorph/effect/Effect.h"
#include "tonmorph/effect/Robot4Node.h"

namespace effect {

// 23: the voice read along a wobbling time axis with a faint random tone (see Robot4Node).
class Robot4 : public Effect {
  public:
    std::unique_ptr<Robot4Node> node;

    explicit Robot4(kelvane::node::AudioContext* ctx);
};

}  // namespace effect
