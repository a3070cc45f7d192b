#pragma once

#include <cstdint>
#include <memory>

#include "tonmorph/effect/EffectKit.h"
#include "tonmorph/effect/Random.h"
#include "tonmorph/node/BufferNode.h"

namespace effect {

// 21: the voice amplitude-modulated by looping crackle noise, through a wobbling delay, a
// small speaker's impulse response and hard distortion. Settings (by index): lfo frequency
// [0, 1], depth [0, 0.1], delay time [0.005, 0.1], crackle gain [0.1, 1], output gain.
class OldRadio : public Effect {
  public:
    static constexpr int64_t kNoiseFrames = 32768;
    static constexpr int64_t kNoiseRun = 3;  // frames that share one noise value

    std::unique_ptr<node::OscillatorNode> lfo;
    std::unique_ptr<node::GainNode> depth;
    std::unique_ptr<node::DelayNode> delay;
    std::unique_ptr<node::BufferNode> noise;
    std::unique_ptr<node::GainNode> crackle;
    std::unique_ptr<kelvane::AudioBus> impulse;  // made before `reverb`, which reads it, so released after it
    std::unique_ptr<node::ConvolutionNode> reverb;
    std::unique_ptr<node::DistortionNode> dist;
    std::unique_ptr<kelvane::AudioBus> noiseBus;

    explicit OldRadio(node::AudioContext* ctx, uint32_t noiseSeed = Random15::kDefaultSeed);

    // One channel of `frames` frames at `rate` Hz, in runs of three equal values
    // 2 * r / 32768 in [0, 2) (the last run cut at the end).
    static std::unique_ptr<kelvane::AudioBus> MakeNoise(Random15& random, int64_t frames, int32_t rate);
};

}  // namespace effect
