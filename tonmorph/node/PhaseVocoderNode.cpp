/*
 * Runs one dsp::PhaseVocoder per active channel. Initialize creates any missing vocoders and sets
 * their overlap and frame length. Process hands over tempo and pitch, pushes each channel's mixed
 * input while it has signal, and pops one block per channel into the output bus. Pull mixes the
 * inputs and processes on every call, silent or not.
 */
#include "tonmorph/node/PhaseVocoderNode.h"

#include <algorithm>
#include <new>

namespace kelvane::node {

PhaseVocoderNode::PhaseVocoderNode(AudioContext* ctx) : AudioNode(ctx, kProcessor, true, true) {
    channels = 1;
}

int PhaseVocoderNode::ActiveChannels() const {
    // A negative channel count runs no vocoders, and a count above kMaxChannels is capped.
    return std::clamp<int>(channels, 0, AudioBus::kMaxChannels);
}

int32_t PhaseVocoderNode::Initialize(int32_t rate, int64_t frames) {
    AudioNode::Initialize(rate, frames);
    for (int c = 0; c < ActiveChannels(); ++c) {
        // A failed allocation leaves the slot empty, and that channel is skipped until a later
        // Initialize manages to create it.
        if (!vocoders[c]) vocoders[c].reset(new (std::nothrow) dsp::PhaseVocoder());
        if (vocoders[c]) vocoders[c]->Initialize(overlap, frames);
    }
    return 0;
}

void PhaseVocoderNode::HandOverParameters(dsp::PhaseVocoder& vocoder) const {
    // Two separate comparisons: a NaN never compares equal and updates every time.
    if (vocoder.tempo != tempo) {
        vocoder.tempo = tempo;
        vocoder.UpdateHops();
    }
    if (vocoder.pitch != pitch) {
        vocoder.pitch = pitch;
        vocoder.UpdateHops();
    }
}

int64_t PhaseVocoderNode::Process(int32_t) {
    const int count = std::min<int>(ActiveChannels(), std::min(summingBus->channels, outputBus->channels));
    if (!summingBus->silent) {
        for (int c = 0; c < count; ++c) {
            if (!vocoders[c]) continue;
            HandOverParameters(*vocoders[c]);
            vocoders[c]->Push(summingBus->Samples(c), summingBus->Frames());
        }
    }
    int64_t popped = 0;
    for (int c = 0; c < count; ++c) {
        if (!vocoders[c]) {
            popped = 0;
            continue;
        }
        // Parameters are handed over again before popping, so they also reach the vocoder on
        // silent blocks, when nothing was pushed.
        HandOverParameters(*vocoders[c]);
        outputBus->channel[c]->Reserve(framesPerBlock);
        popped = vocoders[c]->Pop(outputBus->Samples(c), framesPerBlock, false);
    }
    // The silence flag and the returned count follow the last channel in the loop; a channel
    // without a vocoder sets the count to 0.
    outputBus->silent = popped <= 0;
    return popped > 0 ? popped : 0;
}

void PhaseVocoderNode::Reset() {
    for (int c = 0; c < ActiveChannels(); ++c) {
        if (vocoders[c]) vocoders[c]->Clear();
    }
}

void PhaseVocoderNode::Dispose() {
    // Every vocoder goes, also those of channels dropped since they were made.
    for (auto& vocoder : vocoders) {
        if (vocoder) vocoder->Release();
        vocoder.reset();
    }
    AudioNode::Dispose();
}

int64_t PhaseVocoderNode::Pull(int32_t) {
    if (Disposed()) return 0;
    MixInputs();
    return Process(0);
}

}  // namespace kelvane::node
