#pragma once

// Effects whose whole sound is one delay line with its delay time swept by oscillators.

#include <memory>

#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 1: a delay swept between 0 and 0.1 s at 5 Hz. Settings: lfo frequency, depth, output gain.
class Alien : public Effect {
  public:
    std::unique_ptr<node::DelayNode> delay;
    std::unique_ptr<node::OscillatorNode> lfo;
    std::unique_ptr<node::GainNode> depth;

    explicit Alien(node::AudioContext* ctx);
    ~Alien() override;
    void Dispose() override;
    void SetParams(const float* values, int32_t count) override;
    node::AudioNode* Input() override;
    void StartSources() override;
    void ArmSources() override;
};

// 2: a 700 Hz sweep of a 10 ms delay, high-passed.
class Robot1 : public Effect {
  public:
    std::unique_ptr<node::OscillatorNode> lfo;
    std::unique_ptr<node::DelayNode> delay;
    std::unique_ptr<node::GainNode> depth;
    std::unique_ptr<node::BiquadNode> highpass;

    explicit Robot1(node::AudioContext* ctx);
    ~Robot1() override;
    void Dispose() override;
    node::AudioNode* Input() override;
    void StartSources() override;
    void ArmSources() override;
};

// 3: a 10 ms delay swept by 50 Hz and 1000 Hz sawtooths and a 50 Hz sine.
class Robot2 : public Effect {
  public:
    std::unique_ptr<node::OscillatorNode> lfo1;
    std::unique_ptr<node::OscillatorNode> lfo2;
    std::unique_ptr<node::OscillatorNode> lfo3;
    std::unique_ptr<node::GainNode> depth;
    std::unique_ptr<node::DelayNode> delay;

    explicit Robot2(node::AudioContext* ctx);
    ~Robot2() override;
    void Dispose() override;
    node::AudioNode* Input() override;
    void StartSources() override;
    void ArmSources() override;
};

// 22: a 10 ms delay swept by 50 Hz and 500 Hz sawtooths.
class Robot3 : public Effect {
  public:
    std::unique_ptr<node::OscillatorNode> lfo1;
    std::unique_ptr<node::OscillatorNode> lfo2;
    std::unique_ptr<node::GainNode> depth;
    std::unique_ptr<node::DelayNode> delay;

    explicit Robot3(node::AudioContext* ctx);
    ~Robot3() override;
    void Dispose() override;
    node::AudioNode* Input() override;
    void StartSources() override;
    void ArmSources() override;
};

}  // namespace effect
