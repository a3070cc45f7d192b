/*
 * Builds effect 12 from its parts: a sawtooth, scaled by a small gain, sweeps the delay time, and
 * the delayed input splits into reverb and lowpass paths that meet at a high shelf. The shelf then
 * reaches the compressor both directly and boosted. Parts are owned before they are chained, and
 * the settings list follows the catalogue row's order.
 */
#include "tonmorph/effect/Balrog.h"

namespace effect {

namespace {
constexpr int32_t kReverbResource = 105;
constexpr int32_t kMusicResource = 112;
}  // namespace

Balrog::Balrog(node::AudioContext* ctx) : Effect(ctx, 12) {
    Own(shelf, MakeFilter(ctx, node::BiquadSection::kHighshelf, 1000.0f));
    SetGain(shelf, 10.0f);
    Own(comp, MakeCompressor(ctx));
    comp->threshold = -50.0f;
    comp->ratio = 16.0f;
    Own(delay, MakeDelay(ctx, 0.0f));
    SetDelayTime(delay, 0.01f);
    Own(lfo, MakeOscillator(ctx, 50.0f, kSawtooth));
    Own(depth, MakeGain(ctx, 0.004f));
    Own(wet, MakeGain(ctx, 0.5f));
    Own(background, MakeGain(ctx, 0.3f));
    Own(boost, MakeGain(ctx, 2.0f));
    Own(lowpass, MakeLowpass(ctx, 2000.0f));
    // The embedded sounds last: decoding is the slow part, not to be paid by a construction
    // that fails before it.
    Own(impulse, LoadImpulse(kReverbResource));
    Own(reverb, MakeReverb(ctx, impulse.get()));
    Own(music, MakeBackground(ctx, kMusicResource, L"mp3"));

    Chain(lfo, depth, delay->delayTime);
    Chain(delay, reverb, wet, shelf);
    Chain(delay, lowpass, shelf);
    // The shelf feeds the compressor twice, plainly and through the doubling boost, so the two
    // paths sum at its input.
    Chain(shelf, comp);
    Chain(shelf, boost, comp);
    Chain(comp, output);
    Chain(music, background, output);
    Entry(delay);
    Sources(music, lfo);
    using Compressor = node::DynamicsCompressorNode;
    Settings({FrequencyOf(lfo), GainOf(depth), DelayTimeOf(delay), FrequencyOf(shelf), GainOf(shelf),
              FrequencyOf(lowpass), FieldOf(comp, &Compressor::threshold), FieldOf(comp, &Compressor::ratio),
              GainOf(wet), GainOf(boost), GainOf(background), OutputGain()});
}

}  // namespace effect
