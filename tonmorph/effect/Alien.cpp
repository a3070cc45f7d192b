/*
 * Builds a vibrato-like sweep: a sine LFO, scaled by a gain, drives the delay-time parameter of
 * the input's delay line.
 */
#include "tonmorph/effect/Alien.h"

namespace effect {

Alien::Alien(node::AudioContext* ctx) : Effect(ctx, 1) {
    Own(delay, MakeDelay(ctx, 0.0f));
    Own(lfo, MakeOscillator(ctx, 440.0f, kSine));
    Own(depth, MakeGain(ctx, 1.0f));
    // The 440 Hz given at creation is overwritten here.
    lfo->SetFrequency(5.0f);
    SetGain(depth, 0.05f);
    SetDelayTime(delay, 0.05f);
    Chain(lfo, depth, delay->delayTime);
    Chain(delay, output);
    Entry(delay);
    Source(lfo);
    Settings({FrequencyOf(lfo), GainOf(depth), OutputGain()});
}

}  // namespace effect
