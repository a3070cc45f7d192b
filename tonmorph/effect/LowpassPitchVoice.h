#pragma once

// Uncle and Male: one graph, a lowpass into the delay-line pitch shifter, at two settings.

#include <memory>

#include "tonmorph/composite/Jungle.h"
#include "tonmorph/effect/EffectKit.h"

namespace effect {

class LowpassPitchVoice : public Effect {
  public:
    std::unique_ptr<node::BiquadNode> lowpass;
    std::unique_ptr<composite::Jungle> pitch;

  protected:
    LowpassPitchVoice(node::AudioContext* ctx, int32_t number, float lowpassHz, float pitchOffset);
};

// 5: down by 15 %, below 4500 Hz.
class Uncle : public LowpassPitchVoice {
  public:
    explicit Uncle(node::AudioContext* ctx) : LowpassPitchVoice(ctx, 5, 4500.0f, -0.3f) {}
};

// 8: down by 5 %, below 4000 Hz.
class Male : public LowpassPitchVoice {
  public:
    explicit Male(node::AudioContext* ctx) : LowpassPitchVoice(ctx, 8, 4000.0f, -0.1f) {}
};

}  // namespace effect
