#pragma once

// Effects that change pitch (and duration) with the phase vocoder.

#include <memory>

#include "tonmorph/composite/Equalizer3Band.h"
#include "tonmorph/composite/Vibrato.h"
#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 7: equalised, raised by half an octave, high-passed. Settings: highpass frequency, the
// equaliser's 100 Hz, 900 Hz and 2500 Hz gains (dB), vocoder pitch, output gain.
class Child : public Effect {
  public:
    std::unique_ptr<node::PhaseVocoderNode> vocoder;
    std::unique_ptr<composite::Equalizer3Band> eq;
    std::unique_ptr<node::BiquadNode> highpass;

    explicit Child(node::AudioContext* ctx);
    ~Child() override;
    void Dispose() override;
    void SetParams(const float* values, int32_t count) override;
    node::AudioNode* Input() override;
};

// What OldMale and OldFemale share: a vocoder that slows the voice down and a vibrato that
// delays it. The output lasts `tempo` times the input, plus the latency.
class AgedVoice : public Effect {
  public:
    std::unique_ptr<node::PhaseVocoderNode> vocoder;
    std::unique_ptr<composite::Vibrato> vibrato;

    ~AgedVoice() override;
    void Dispose() override;
    float TempoFactor() override;
    // Half the vibrato's delay-time setting. A NaN setting (which the delay line reads as no
    // delay) reports 0, so that callers never turn a NaN into a frame count.
    float LatencySeconds() override;
    void StartSources() override;
    void ArmSources() override;

  protected:
    AgedVoice(node::AudioContext* ctx, int32_t number, float pitch, float tempo);
    // values[first..first+2]: vibrato delay time [0.5, 15], depth [0.005, 15], rate [0.0005, 0.004] Hz.
    void SetVibrato(const float* values, int32_t count, int32_t first);
    void SetPitch(float v);
    void SetTempo(float v);
};

// 9: lower and slower, below 8000 Hz. Settings: pitch, tempo, lowpass frequency, the
// vibrato's three, output gain.
class OldMale : public AgedVoice {
  public:
    std::unique_ptr<node::BiquadNode> lowpass;

    explicit OldMale(node::AudioContext* ctx);
    ~OldMale() override;
    void Dispose() override;
    void SetParams(const float* values, int32_t count) override;
    node::AudioNode* Input() override;
};

// 10: higher and slower, above 120 Hz. Settings: highpass frequency, pitch, tempo, the
// vibrato's three, output gain.
class OldFemale : public AgedVoice {
  public:
    std::unique_ptr<node::BiquadNode> highpass;

    explicit OldFemale(node::AudioContext* ctx);
    ~OldFemale() override;
    void Dispose() override;
    void SetParams(const float* values, int32_t count) override;
    node::AudioNode* Input() override;
};

}  // namespace effect
