#include "tonmorph/effect/Balrog.h"

namespace effect {

namespace {
constexpr int32_t kReverbResource = 105;
constexpr int32_t kMusicResource = 112;
}  // namespace

Balrog::Balrog(node::AudioContext* ctx) : Effect(ctx) {
    type = 12;
    shelf = MakeFilter(ctx, node::BiquadSection::kHighshelf, 1000.0f);
    SetGain(shelf, 10.0f);
    comp = MakeCompressor(ctx);
    comp->threshold = -50.0f;
    comp->ratio = 16.0f;
    delay = MakeDelay(ctx, 0.0f);
    SetDelayTime(delay, 0.01f);
    lfo = MakeOscillator(ctx, 50.0f, kSawtooth);
    depth = MakeGain(ctx, 0.004f);
    wet = MakeGain(ctx, 0.5f);
    background = MakeGain(ctx, 0.3f);
    boost = MakeGain(ctx, 2.0f);
    lowpass = MakeLowpass(ctx, 2000.0f);
    // The embedded sounds last: decoding is the slow part, not to be paid by a construction
    // that fails before it.
    impulse = LoadImpulse(kReverbResource);
    reverb = MakeReverb(ctx, impulse.get());
    music = MakeBackground(ctx, kMusicResource, L"mp3");

    Link(lfo.get(), depth.get());
    Link(depth.get(), delay->delayTime.get());
    Link(delay.get(), reverb.get());
    Link(reverb.get(), wet.get());
    Link(wet.get(), shelf.get());
    Link(delay.get(), lowpass.get());
    Link(lowpass.get(), shelf.get());
    Link(shelf.get(), comp.get());
    Link(shelf.get(), boost.get());
    Link(boost.get(), comp.get());
    Link(comp.get(), output.get());
    Link(music.get(), background.get());
    Link(background.get(), output.get());
}

Balrog::~Balrog() {
    Balrog::Dispose();
}

void Balrog::Dispose() {
    Release(shelf, comp, delay, reverb, lfo, depth, wet, background, boost, music, lowpass);
    impulse.reset();
    Effect::Dispose();
}

void Balrog::SetParams(const float* values, int32_t count) {
    if (values == nullptr) return;
    if (count > 0) SetFrequency(lfo, Clamp(values[0], -22050.0f, 22050.0f));
    if (count > 1) SetGain(depth, Clamp(values[1], 0.0f, 4.0f));
    if (count > 2) SetDelayTime(delay, Clamp(values[2], 0.0f, 1.0f));
    if (count > 3) SetFrequency(shelf, Clamp(values[3], kSmallestFloat, kLargestFloat));
    if (count > 4) SetGain(shelf, Clamp(values[4], kSmallestFloat, kLargestFloat));
    if (count > 5) SetFrequency(lowpass, Clamp(values[5], kSmallestFloat, kLargestFloat));
    if (count > 6 && comp) comp->threshold = Clamp(values[6], -100.0f, 0.0f);
    if (count > 7 && comp) comp->ratio = Clamp(values[7], 1.0f, 20.0f);
    if (count > 8) SetGain(wet, Clamp(values[8], 0.0f, 1.0f));
    if (count > 9) SetGain(boost, Clamp(values[9], 0.0f, 4.0f));
    if (count > 10) SetGain(background, Clamp(values[10], 0.0f, 4.0f));
    SetOutputGain(*this, values, count, 11);
}

node::AudioNode* Balrog::Input() {
    return delay.get();
}

void Balrog::StartSources() {
    StartAll(music, lfo);
}

void Balrog::ArmSources() {
    if (music) music->StartAt(0);
    if (lfo) lfo->Arm();
}

}  // namespace effect
