#pragma once

#include <memory>

#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 12: a swept delay split into a reverberated and a dark path, shelved up, boosted and hard
// compressed, over a looped background recording. Settings (by index): lfo frequency, depth,
// delay time, shelf frequency, shelf gain, lowpass frequency, compressor threshold and ratio,
// wet, boost and background gains, output gain.
class Balrog : public Effect {
  public:
    std::unique_ptr<node::BiquadNode> shelf;
    std::unique_ptr<node::DynamicsCompressorNode> comp;
    std::unique_ptr<node::DelayNode> delay;
    std::unique_ptr<kelvane::AudioBus> impulse;  // made before `reverb`, which reads it, so released after it
    std::unique_ptr<node::ConvolutionNode> reverb;
    std::unique_ptr<node::OscillatorNode> lfo;
    std::unique_ptr<node::GainNode> depth;
    std::unique_ptr<node::GainNode> wet;
    std::unique_ptr<node::GainNode> background;
    std::unique_ptr<node::GainNode> boost;
    std::unique_ptr<node::FileReaderNode> music;
    std::unique_ptr<node::BiquadNode> lowpass;

    explicit Balrog(node::AudioContext* ctx);
};

}  // namespace effect
