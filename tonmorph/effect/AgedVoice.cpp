/*
 * Builds the aged-voice effects. The base constructor owns a phase vocoder and a vibrato, feeds
 * the vibrato into the output and registers it as a source. Each subclass then adds one filter,
 * chains it with the vocoder ahead of the vibrato, picks the entry node and fixes the order of its
 * settings.
 */
#include "tonmorph/effect/AgedVoice.h"

#include <cmath>

namespace effect {

AgedVoice::AgedVoice(node::AudioContext* ctx, int32_t number, float pitch, float tempo)
    : Effect(ctx, number) {
    // The vocoder is only created here, with the subclass's pitch and tempo; each subclass decides
    // where it sits in the chain.
    Own(vocoder, MakeVocoder(ctx, pitch, tempo));
    Own(vibrato, std::make_unique<composite::Vibrato>(ctx));
    Chain(vibrato, output);
    Source(vibrato);
}

float AgedVoice::TempoFactor() {
    return vocoder ? vocoder->tempo : 1.0f;
}

float AgedVoice::LatencySeconds() {
    if (!vibrato || !vibrato->delay || !vibrato->delay->delayTime) return 0.0f;
    const float latency = 0.5f * vibrato->delay->delayTime->defaultValue;
    // std::isfinite also turns an infinite setting into 0.
    return std::isfinite(latency) ? latency : 0.0f;
}

AgedVoice::Setter AgedVoice::VibratoDelay() {
    // The setter captures this and checks vibrato only when it is called, so it must not outlive
    // the effect.
    return [this](float v) {
        if (vibrato) SetDelayTime(vibrato->delay, v);
    };
}

AgedVoice::Setter AgedVoice::VibratoDepth() {
    return [this](float v) {
        if (vibrato) SetGain(vibrato->depth, v);
    };
}

AgedVoice::Setter AgedVoice::VibratoRate() {
    return [this](float v) {
        if (vibrato) SetFrequency(vibrato->lfo, v);
    };
}

OldMale::OldMale(node::AudioContext* ctx) : AgedVoice(ctx, 9, 0.8f, 1.2f) {
    Own(lowpass, MakeLowpass(ctx, 8000.0f));
    // Only OldMale overrides the vibrato's rate, setting it to 30 Hz.
    SetFrequency(vibrato->lfo, 30.0f);
    Chain(lowpass, vocoder, vibrato);
    Entry(lowpass);
    // The settings order is pitch, tempo, lowpass frequency, then the vibrato and output gain;
    // OldFemale instead lists its filter frequency first.
    Settings({FieldOf(vocoder, &node::PhaseVocoderNode::pitch),
              FieldOf(vocoder, &node::PhaseVocoderNode::tempo), FrequencyOf(lowpass), VibratoDelay(),
              VibratoDepth(), VibratoRate(), OutputGain()});
}

OldFemale::OldFemale(node::AudioContext* ctx) : AgedVoice(ctx, 10, 1.3f, 1.2f) {
    Own(highpass, MakeHighpass(ctx, 120.0f));
    Chain(vocoder, highpass, vibrato);
    Entry(vocoder);
    Settings({FrequencyOf(highpass), FieldOf(vocoder, &node::PhaseVocoderNode::pitch),
              FieldOf(vocoder, &node::PhaseVocoderNode::tempo), VibratoDelay(), VibratoDepth(), VibratoRate(),
              OutputGain()});
}

}  // namespace effect
