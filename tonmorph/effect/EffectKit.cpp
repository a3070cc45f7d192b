/*
 * Implements the node makers that need more than a constructor: each allocates a node, writes its
 * starting parameters and hands ownership back. The resource helpers load an embedded impulse into
 * a bus and open an extracted recording as a looping player.
 */
#include "tonmorph/effect/EffectKit.h"

#include "tonmorph/render/Resources.h"

namespace effect {

std::unique_ptr<node::BiquadNode> MakeFilter(node::AudioContext* ctx, int32_t type, float hz) {
    auto filter = std::make_unique<node::BiquadNode>(ctx);
    filter->type = type;
    SetValue(filter->frequency, hz);
    return filter;
}

std::unique_ptr<node::OscillatorNode> MakeOscillator(node::AudioContext* ctx, float hz, int32_t waveform) {
    auto osc = std::make_unique<node::OscillatorNode>(ctx);
    osc->SetFrequency(hz);
    osc->SetWaveform(waveform);
    return osc;
}

std::unique_ptr<node::DistortionNode> MakeDistortion(node::AudioContext* ctx, float amount) {
    auto dist = std::make_unique<node::DistortionNode>(ctx);
    dist->amount = amount;
    return dist;
}

std::unique_ptr<node::PhaseVocoderNode> MakeVocoder(node::AudioContext* ctx, float pitch, float tempo) {
    auto vocoder = std::make_unique<node::PhaseVocoderNode>(ctx);
    vocoder->pitch = pitch;
    vocoder->tempo = tempo;
    return vocoder;
}

std::unique_ptr<composite::Jungle> MakePitchShifter(node::AudioContext* ctx, float offset) {
    auto jungle = std::make_unique<composite::Jungle>(ctx, 0.1f, 0.05f);
    jungle->SetPitchOffset(offset);
    return jungle;
}

std::unique_ptr<kelvane::AudioBus> LoadImpulse(int32_t resourceId) {
    // The bus starts at two channels, 1024 frames and 44100 Hz before the resource loader fills
    // it.
    auto bus = std::make_unique<kelvane::AudioBus>(2, 1024, 44100);
    kelvane::render::LoadResourceIntoBus(resourceId, bus.get());
    return bus;
}

std::unique_ptr<node::ConvolutionNode> MakeReverb(node::AudioContext* ctx, kelvane::AudioBus* impulse) {
    auto reverb = std::make_unique<node::ConvolutionNode>(ctx);
    // Only the pointer is stored; the bus must outlive the node, which Balrog's member order
    // ensures.
    reverb->impulse = impulse;
    reverb->normalize = true;
    return reverb;
}

std::unique_ptr<node::FileReaderNode> MakeBackground(node::AudioContext* ctx, int32_t resourceId,
                                                     const std::wstring& extension) {
    auto music = std::make_unique<node::FileReaderNode>(ctx);
    // The extracted path's string lives until the end of this statement, which is long enough for
    // Open to read it.
    music->Open(kelvane::render::ExtractResource(resourceId, extension).c_str());
    music->armed = true;
    music->loop = true;
    return music;
}

}  // namespace effect
