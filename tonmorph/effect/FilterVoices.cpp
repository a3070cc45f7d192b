/*
 * Implements effects 4, 18 and 20 as fixed chains of biquads, with distortion and compression,
 * running from an entry lowpass to the base output. None passes a catalogue number to the base, so
 * each keeps only the output-gain setting. Each overrides Dispose to release its parts before the
 * base's, and Input returns its first lowpass.
 */
#include "tonmorph/effect/FilterVoices.h"

namespace effect {

// ---- Astronaut ----

Astronaut::Astronaut(node::AudioContext* ctx) : Effect(ctx) {
    type = 4;
    lp1 = MakeLowpass(ctx, 1300.0f);
    lp2 = MakeLowpass(ctx, 2000.0f);
    lp3 = MakeLowpass(ctx, 2000.0f);
    hp1 = MakeHighpass(ctx, 500.0f);
    hp2 = MakeHighpass(ctx, 500.0f);
    comp = MakeCompressor(ctx);
    dist = MakeDistortion(ctx, 0.5f);
    // Astronaut distorts after a 1300 Hz lowpass, then band-limits the distorted signal to
    // 500-2000 Hz.
    Link(lp1.get(), dist.get());
    Link(dist.get(), lp2.get());
    Link(lp2.get(), lp3.get());
    Link(lp3.get(), hp1.get());
    Link(hp1.get(), hp2.get());
    Link(hp2.get(), comp.get());
    Link(comp.get(), output.get());
}

Astronaut::~Astronaut() {
    Astronaut::Dispose();
}

void Astronaut::Dispose() {
    Release(lp1, lp2, lp3, hp1, hp2, comp, dist);
    Effect::Dispose();
}

node::AudioNode* Astronaut::Input() {
    return lp1.get();
}

// ---- Telephone ----

Telephone::Telephone(node::AudioContext* ctx) : Effect(ctx) {
    type = 18;
    // Each band edge uses two filters at the same frequency, cascaded for a steeper slope than one
    // biquad gives.
    lp1 = MakeLowpass(ctx, 2000.0f);
    lp2 = MakeLowpass(ctx, 2000.0f);
    hp1 = MakeHighpass(ctx, 500.0f);
    hp2 = MakeHighpass(ctx, 500.0f);
    comp = MakeCompressor(ctx);
    Link(lp1.get(), lp2.get());
    Link(lp2.get(), hp1.get());
    Link(hp1.get(), hp2.get());
    Link(hp2.get(), comp.get());
    Link(comp.get(), output.get());
}

Telephone::~Telephone() {
    Telephone::Dispose();
}

void Telephone::Dispose() {
    Release(lp1, lp2, hp1, hp2, comp);
    Effect::Dispose();
}

node::AudioNode* Telephone::Input() {
    return lp1.get();
}

// ---- Megaphone ----

Megaphone::Megaphone(node::AudioContext* ctx) : Effect(ctx) {
    type = 20;
    comp = MakeCompressor(ctx);
    dist = MakeDistortion(ctx, 0.5f);
    lp1 = MakeLowpass(ctx, 2000.0f);
    lp2 = MakeLowpass(ctx, 2000.0f);
    hp1 = MakeHighpass(ctx, 500.0f);
    hp2 = MakeHighpass(ctx, 500.0f);
    Link(lp1.get(), lp2.get());
    Link(lp2.get(), hp1.get());
    Link(hp1.get(), hp2.get());
    // Unlike Astronaut, Megaphone band-limits first and distorts last, so the distortion's new
    // harmonics reach the output unfiltered.
    Link(hp2.get(), dist.get());
    Link(dist.get(), comp.get());
    Link(comp.get(), output.get());
}

Megaphone::~Megaphone() {
    Megaphone::Dispose();
}

void Megaphone::Dispose() {
    Release(comp, dist, lp1, lp2, hp1, hp2);
    Effect::Dispose();
}

node::AudioNode* Megaphone::Input() {
    return lp1.get();
}

}  // namespace effect
