#pragma once

// OldMale and OldFemale: a vocoder that slows the voice down and a vibrato that delays it, with a
// filter of their own on either side of the vocoder.

#include <memory>

#include "tonmorph/composite/Vibrato.h"
#include "tonmorph/effect/EffectKit.h"

namespace effect {

// The output lasts `tempo` times the input, plus the latency.
class AgedVoice : public Effect {
  public:
    std::unique_ptr<node::PhaseVocoderNode> vocoder;
    std::unique_ptr<composite::Vibrato> vibrato;

    float TempoFactor() override;
    // Half the vibrato's delay-time setting. A NaN setting (which the delay line reads as no
    // delay) reports 0, so that callers never turn a NaN into a frame count.
    float LatencySeconds() override;

  protected:
    AgedVoice(node::AudioContext* ctx, int32_t number, float pitch, float tempo);
    // The vibrato's three settings: delay time, depth, rate.
    Setter VibratoDelay();
    Setter VibratoDepth();
    Setter VibratoRate();
};

// 9: lower and slower, below 8000 Hz.
class OldMale : public AgedVoice {
  public:
    std::unique_ptr<node::BiquadNode> lowpass;

    explicit OldMale(node::AudioContext* ctx);
};

// 10: higher and slower, above 120 Hz.
class OldFemale : public AgedVoice {
  public:
    std::unique_ptr<node::BiquadNode> highpass;

    explicit OldFemale(node::AudioContext* ctx);
};

}  // namespace effect
