#pragma once

#include <memory>

#include "tonmorph/composite/Composite.h"
#include "tonmorph/node/BufferNode.h"
#include "tonmorph/node/DelayNode.h"

namespace kelvane::composite {

// A pitch shifter of two delay lines whose delay times follow looping ramps, half a
// ramp period apart, each faded in while its ramp is in the middle and out at the
// wrap-around. A delay sweeping from 0 to 0.05 * |x| seconds every 100 ms shifts the
// pitch by 1 + x / 2.
class Jungle : public Composite {
  public:
    float previousPitch = -1.0f;
    float bufferTime;
    float fadeTime;
    std::unique_ptr<node::BufferNode> mod1, mod2, mod3, mod4;  // 1, 2 ramp down; 3, 4 up
    std::unique_ptr<node::GainNode> mod1Gain, mod2Gain, mod3Gain, mod4Gain;
    std::unique_ptr<node::GainNode> modGain1, modGain2;  // ramp depth of each delay line
    std::unique_ptr<node::BufferNode> fade1, fade2;
    std::unique_ptr<node::DelayNode> delay1, delay2;
    std::unique_ptr<node::GainNode> mix1, mix2;

    Jungle(node::AudioContext* ctx, float bufferSeconds, float fadeSeconds);

    // Up when x > 0, down otherwise; |x| is the amount.
    void SetPitchOffset(float x);
    void SetDelay(float d);

    // One loop period of a delay ramp (rising for `up`, else falling) and of the crossfade envelope.
    std::unique_ptr<AudioBus> RampBuffer(bool up) const;
    std::unique_ptr<AudioBus> FadeBuffer() const;

  private:
    struct Lengths {
        int64_t head, rest, total;
    };
    Lengths RampLengths() const;
    std::unique_ptr<node::BufferNode> LoopingSource(const AudioBus& material);
};

}  // namespace kelvane::composite
