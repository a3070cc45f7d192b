/*
 * Implements effects 1, 2, 3 and 22, each a delay line whose delay time is modulated by
 * oscillators through a depth gain. Each constructor calls the base without a number, so the base
 * holds only the output-gain setting, and then sets type itself. Each class overrides Dispose to
 * release its own parts before the base's disposal. Each also names the delay as its input and
 * starts or arms its oscillators itself.
 */
#include "tonmorph/effect/DelayVoices.h"

namespace effect {

// ---- Alien ----

Alien::Alien(node::AudioContext* ctx) : Effect(ctx) {
    // Assigned after the base has already chosen its settings from number 0; Alien's own SetParams
    // below clamps by literal ranges instead.
    type = 1;
    delay = MakeDelay(ctx, 0.0f);
    lfo = MakeOscillator(ctx, 440.0f, kSine);
    depth = MakeGain(ctx, 1.0f);
    lfo->SetFrequency(5.0f);
    SetGain(depth, 0.05f);
    // With a depth of 0.05 around a 0.05 s centre, the sweep reaches from 0 to 0.1 s.
    SetDelayTime(delay, 0.05f);
    Link(lfo.get(), depth.get());
    Link(depth.get(), delay->delayTime.get());
    Link(delay.get(), output.get());
}

Alien::~Alien() {
    // Qualified so that the destructor runs this class's Dispose and not a further override's.
    Alien::Dispose();
}

void Alien::Dispose() {
    Release(delay, lfo, depth);
    Effect::Dispose();
}

void Alien::SetParams(const float* values, int32_t count) {
    if (values == nullptr) return;
    // Each value is read only when count covers its index, so a count of 1 changes the frequency
    // and leaves the depth untouched.
    if (count > 0) SetFrequency(lfo, Clamp(values[0], -22050.0f, 22050.0f));
    if (count > 1) SetGain(depth, Clamp(values[1], 0.0f, 4.0f));
    SetOutputGain(*this, values, count, 2);
}

node::AudioNode* Alien::Input() {
    return delay.get();
}

void Alien::StartSources() {
    if (lfo) lfo->Start();
}

void Alien::ArmSources() {
    if (lfo) lfo->Arm();
}

// ---- Robot1 ----

Robot1::Robot1(node::AudioContext* ctx) : Effect(ctx) {
    type = 2;
    lfo = MakeOscillator(ctx, 700.0f, kSine);
    // A depth of 0.004 around this 10 ms delay sweeps it between about 6 and 14 ms at 700 Hz.
    delay = MakeDelay(ctx, 0.01f);
    depth = MakeGain(ctx, 0.004f);
    highpass = MakeHighpass(ctx, 695.0f);
    Link(lfo.get(), depth.get());
    Link(depth.get(), delay->delayTime.get());
    Link(delay.get(), highpass.get());
    Link(highpass.get(), output.get());
}

Robot1::~Robot1() {
    Robot1::Dispose();
}

void Robot1::Dispose() {
    Release(lfo, delay, depth, highpass);
    Effect::Dispose();
}

node::AudioNode* Robot1::Input() {
    return delay.get();
}

void Robot1::StartSources() {
    if (lfo) lfo->Start();
}

void Robot1::ArmSources() {
    if (lfo) lfo->Arm();
}

// ---- Robot2 ----

Robot2::Robot2(node::AudioContext* ctx) : Effect(ctx) {
    type = 3;
    lfo1 = MakeOscillator(ctx, 50.0f, kSawtooth);
    lfo2 = MakeOscillator(ctx, 1000.0f, kSawtooth);
    lfo3 = MakeOscillator(ctx, 50.0f, kSine);
    depth = MakeGain(ctx, 1.0f);
    SetGain(depth, 0.004f);
    delay = MakeDelay(ctx, 0.0f);
    SetDelayTime(delay, 0.01f);
    Link(lfo1.get(), depth.get());
    Link(lfo2.get(), depth.get());
    Link(lfo3.get(), depth.get());
    Link(depth.get(), delay->delayTime.get());
    Link(delay.get(), output.get());
}

Robot2::~Robot2() {
    Robot2::Dispose();
}

void Robot2::Dispose() {
    Release(lfo1, lfo2, lfo3, depth, delay);
    Effect::Dispose();
}

node::AudioNode* Robot2::Input() {
    return delay.get();
}

void Robot2::StartSources() {
    StartAll(lfo1, lfo2, lfo3);
}

void Robot2::ArmSources() {
    ArmAll(lfo1, lfo2, lfo3);
}

// ---- Robot3 ----

Robot3::Robot3(node::AudioContext* ctx) : Effect(ctx) {
    type = 22;
    lfo1 = MakeOscillator(ctx, 50.0f, kSawtooth);
    lfo2 = MakeOscillator(ctx, 500.0f, kSawtooth);
    depth = MakeGain(ctx, 1.0f);
    SetGain(depth, 0.004f);
    delay = MakeDelay(ctx, 0.0f);
    SetDelayTime(delay, 0.01f);
    Link(lfo1.get(), depth.get());
    Link(lfo2.get(), depth.get());
    Link(depth.get(), delay->delayTime.get());
    Link(delay.get(), output.get());
}

Robot3::~Robot3() {
    Robot3::Dispose();
}

void Robot3::Dispose() {
    Release(lfo1, lfo2, depth, delay);
    Effect::Dispose();
}

node::AudioNode* Robot3::Input() {
    return delay.get();
}

void Robot3::StartSources() {
    StartAll(lfo1, lfo2);
}

void Robot3::ArmSources() {
    ArmAll(lfo1, lfo2);
}

}  // namespace effect
