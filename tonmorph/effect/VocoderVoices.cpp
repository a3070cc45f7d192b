/*
 * Implements the vocoder voices. Child runs an equalizer, a vocoder and a highpass. OldMale and
 * OldFemale share AgedVoice, which owns a vocoder and a vibrato that feeds the output, and each
 * adds its own filter before or after the vocoder. Every Dispose releases its own nodes before
 * calling its parent's, and SetParams clamps each value read by index.
 */
#include "tonmorph/effect/VocoderVoices.h"

#include <cmath>

namespace effect {

namespace {
void SetBandGain(const std::unique_ptr<node::BiquadNode>& band, float db) {
    // Band gains are held in [-127, 12] dB, so 20 becomes 12; a missing band is skipped.
    if (band) SetValue(band->gain, Clamp(db, -127.0f, 12.0f));
}
}  // namespace

// ---- Child ----

Child::Child(node::AudioContext* ctx) : Effect(ctx) {
    type = 7;
    vocoder = MakeVocoder(ctx, 1.5f, 1.0f);
    eq = std::make_unique<composite::Equalizer3Band>(ctx);
    highpass = MakeHighpass(ctx, 50.0f);
    Link(eq->output.get(), vocoder.get());
    Link(vocoder.get(), highpass.get());
    Link(highpass.get(), output.get());
}

Child::~Child() {
    Child::Dispose();
}

void Child::Dispose() {
    Release(vocoder, eq, highpass);
    Effect::Dispose();
}

void Child::SetParams(const float* values, int32_t count) {
    if (values == nullptr) return;
    if (count > 0) SetFrequency(highpass, Clamp(values[0], kSmallestFloat, kLargestFloat));
    if (eq) {
        if (count > 1) SetBandGain(eq->lowShelf, values[1]);
        if (count > 2) SetBandGain(eq->peak, values[2]);
        if (count > 3) SetBandGain(eq->highShelf, values[3]);
    }
    // Index 4 sets the vocoder's pitch factor within [0.5, 2], and the output gain then comes from
    // index 5.
    if (count > 4 && vocoder) vocoder->pitch = Clamp(values[4], 0.5f, 2.0f);
    SetOutputGain(*this, values, count, 5);
}

node::AudioNode* Child::Input() {
    return eq ? eq->input.get() : nullptr;
}

// ---- OldMale, OldFemale ----

AgedVoice::AgedVoice(node::AudioContext* ctx, int32_t number, float pitch, float tempo) : Effect(ctx) {
    type = number;
    vocoder = MakeVocoder(ctx, pitch, tempo);
    vibrato = std::make_unique<composite::Vibrato>(ctx);
    // Only the vibrato's output is linked here; each subclass links its filter and the vocoder
    // into the vibrato's input.
    Link(vibrato->output.get(), output.get());
}

AgedVoice::~AgedVoice() {
    AgedVoice::Dispose();
}

void AgedVoice::Dispose() {
    Release(vocoder, vibrato);
    Effect::Dispose();
}

float AgedVoice::TempoFactor() {
    // Without a vocoder the tempo is reported as unchanged, 1.
    return vocoder ? vocoder->tempo : 1.0f;
}

float AgedVoice::LatencySeconds() {
    if (!vibrato || !vibrato->delay || !vibrato->delay->delayTime) return 0.0f;
    // The latency is half the vibrato delay's default time; a missing parameter or a non-finite
    // result yields 0.
    const float latency = 0.5f * vibrato->delay->delayTime->defaultValue;
    return std::isfinite(latency) ? latency : 0.0f;
}

void AgedVoice::StartSources() {
    if (vibrato) vibrato->StartSources();
}

void AgedVoice::ArmSources() {
    if (vibrato) vibrato->ArmSources();
}

void AgedVoice::SetVibrato(const float* values, int32_t count, int32_t first) {
    if (!vibrato) return;
    // Reads three consecutive slots from first: delay time in [0.5, 15], depth in [0.005, 15] and
    // LFO frequency in [0.0005, 0.004]. Both callers pass first = 3, so the output gain follows at
    // index 6, and they have already rejected a null values pointer.
    if (count > first) SetDelayTime(vibrato->delay, Clamp(values[first], 0.5f, 15.0f));
    if (count > first + 1) SetGain(vibrato->depth, Clamp(values[first + 1], 0.005f, 15.0f));
    if (count > first + 2) SetFrequency(vibrato->lfo, Clamp(values[first + 2], 0.0005f, 0.004f));
}

void AgedVoice::SetPitch(float v) {
    if (vocoder) vocoder->pitch = Clamp(v, 0.5f, 2.0f);
}

void AgedVoice::SetTempo(float v) {
    if (vocoder) vocoder->tempo = Clamp(v, 0.5f, 2.0f);
}

OldMale::OldMale(node::AudioContext* ctx) : AgedVoice(ctx, 9, 0.8f, 1.2f) {
    lowpass = MakeLowpass(ctx, 8000.0f);
    // The vibrato LFO is set to 30 here, but any later setting at index 5 is clamped into [0.0005,
    // 0.004].
    SetFrequency(vibrato->lfo, 30.0f);
    Link(lowpass.get(), vocoder.get());
    Link(vocoder.get(), vibrato->input.get());
}

OldMale::~OldMale() {
    OldMale::Dispose();
}

void OldMale::Dispose() {
    Release(lowpass);
    AgedVoice::Dispose();
}

void OldMale::SetParams(const float* values, int32_t count) {
    if (values == nullptr) return;
    if (count > 0) SetPitch(values[0]);
    if (count > 1) SetTempo(values[1]);
    if (count > 2) SetFrequency(lowpass, Clamp(values[2], kSmallestFloat, kLargestFloat));
    SetVibrato(values, count, 3);
    SetOutputGain(*this, values, count, 6);
}

node::AudioNode* OldMale::Input() {
    return lowpass.get();
}

OldFemale::OldFemale(node::AudioContext* ctx) : AgedVoice(ctx, 10, 1.3f, 1.2f) {
    highpass = MakeHighpass(ctx, 120.0f);
    // OldFemale filters after the vocoder, so Input hands out the vocoder itself.
    Link(vocoder.get(), highpass.get());
    Link(highpass.get(), vibrato->input.get());
}

OldFemale::~OldFemale() {
    OldFemale::Dispose();
}

void OldFemale::Dispose() {
    Release(highpass);
    AgedVoice::Dispose();
}

void OldFemale::SetParams(const float* values, int32_t count) {
    if (values == nullptr) return;
    // Unlike OldMale, index 0 is the filter frequency, and pitch and tempo follow at indices 1 and
    // 2.
    if (count > 0) SetFrequency(highpass, Clamp(values[0], kSmallestFloat, kLargestFloat));
    if (count > 1) SetPitch(values[1]);
    if (count > 2) SetTempo(values[2]);
    SetVibrato(values, count, 3);
    SetOutputGain(*this, values, count, 6);
}

node::AudioNode* OldFemale::Input() {
    return vocoder.get();
}

}  // namespace effect
