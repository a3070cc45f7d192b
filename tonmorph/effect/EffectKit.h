#pragma once

// Building blocks shared by the effect classes: node makers in the catalogue's terms and
// guarded setters, so that a setting sent to a node whose parameter could not be allocated
// is dropped rather than dereferenced.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tonmorph/composite/Jungle.h"
#include "tonmorph/effect/Effect.h"
#include "tonmorph/node/AudioBus.h"
#include "tonmorph/node/BiquadNode.h"
#include "tonmorph/node/ConvolutionNode.h"
#include "tonmorph/node/DelayNode.h"
#include "tonmorph/node/DistortionNode.h"
#include "tonmorph/node/DynamicsCompressorNode.h"
#include "tonmorph/node/FileReaderNode.h"
#include "tonmorph/node/GainNode.h"
#include "tonmorph/node/OscillatorNode.h"
#include "tonmorph/node/PhaseVocoderNode.h"

namespace effect {

namespace node = kelvane::node;
namespace composite = kelvane::composite;

inline constexpr int32_t kSine = node::OscillatorNode::kSine;
inline constexpr int32_t kSawtooth = node::OscillatorNode::kSawtooth;

// A biquad of `type` at `hz`, its other parameters at their defaults.
std::unique_ptr<node::BiquadNode> MakeFilter(node::AudioContext* ctx, int32_t type, float hz);
inline std::unique_ptr<node::BiquadNode> MakeLowpass(node::AudioContext* ctx, float hz) {
    return MakeFilter(ctx, node::BiquadSection::kLowpass, hz);
}
inline std::unique_ptr<node::BiquadNode> MakeHighpass(node::AudioContext* ctx, float hz) {
    return MakeFilter(ctx, node::BiquadSection::kHighpass, hz);
}
inline std::unique_ptr<node::GainNode> MakeGain(node::AudioContext* ctx, float gain) {
    return std::make_unique<node::GainNode>(ctx, gain);
}
// A delay line of up to one second.
inline std::unique_ptr<node::DelayNode> MakeDelay(node::AudioContext* ctx, float seconds) {
    return std::make_unique<node::DelayNode>(ctx, seconds, 1.0f);
}
std::unique_ptr<node::OscillatorNode> MakeOscillator(node::AudioContext* ctx, float hz, int32_t waveform);
std::unique_ptr<node::DistortionNode> MakeDistortion(node::AudioContext* ctx, float amount);
inline std::unique_ptr<node::DynamicsCompressorNode> MakeCompressor(node::AudioContext* ctx) {
    return std::make_unique<node::DynamicsCompressorNode>(ctx);
}
std::unique_ptr<node::PhaseVocoderNode> MakeVocoder(node::AudioContext* ctx, float pitch, float tempo);
// The delay-line pitch shifter every pitch effect uses (0.1 s ramps, 0.05 s fades), at `offset`.
std::unique_ptr<composite::Jungle> MakePitchShifter(node::AudioContext* ctx, float offset);

// The impulse of an embedded WAV resource: at 44100 Hz in its own channels, no frames when it
// cannot be read (the convolution then passes its input through).
std::unique_ptr<kelvane::AudioBus> LoadImpulse(int32_t resourceId);
// A normalising convolution with `impulse`, which the caller owns and keeps alive.
std::unique_ptr<node::ConvolutionNode> MakeReverb(node::AudioContext* ctx, kelvane::AudioBus* impulse);
// A looping player of an embedded recording, extracted as "<id>.<extension>". An unreadable
// resource leaves it unopened, which makes the context's Prepare fail.
std::unique_ptr<node::FileReaderNode> MakeBackground(node::AudioContext* ctx, int32_t resourceId,
                                                     const std::wstring& extension);

// Guarded writers of a setting's default value.
template <typename Node>
void SetGain(const std::unique_ptr<Node>& n, float v) {
    if (n) SetValue(n->gain, v);
}
inline void SetFrequency(const std::unique_ptr<node::BiquadNode>& n, float v) {
    if (n) SetValue(n->frequency, v);
}
inline void SetFrequency(const std::unique_ptr<node::OscillatorNode>& n, float v) {
    if (n) n->SetFrequency(v);
}
inline void SetDelayTime(const std::unique_ptr<node::DelayNode>& n, float v) {
    if (n) SetValue(n->delayTime, v);
}

// Setters for an effect's settings row: each writes one parameter of a part, and nothing once the
// part is gone. They refer to the member itself, so they live no longer than the effect.
template <typename Node>
std::function<void(float)> GainOf(const std::unique_ptr<Node>& n) {
    return [&n](float v) { SetGain(n, v); };
}
template <typename Node>
std::function<void(float)> FrequencyOf(const std::unique_ptr<Node>& n) {
    return [&n](float v) { SetFrequency(n, v); };
}
inline std::function<void(float)> DelayTimeOf(const std::unique_ptr<node::DelayNode>& n) {
    return [&n](float v) { SetDelayTime(n, v); };
}
inline std::function<void(float)> PitchOffsetOf(const std::unique_ptr<composite::Jungle>& jungle) {
    return [&jungle](float v) {
        if (jungle) jungle->SetPitchOffset(v);
    };
}
// A plain field of a node (a vocoder's pitch, a compressor's threshold).
template <typename Node>
std::function<void(float)> FieldOf(const std::unique_ptr<Node>& n, float Node::*field) {
    return [&n, field](float v) {
        if (n) (*n).*field = v;
    };
}

}  // namespace effect
