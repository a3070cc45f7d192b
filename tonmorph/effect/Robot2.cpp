/*
 * Builds Robot2: 50 Hz and 1000 Hz sawtooths and a 50 Hz sine sum into one depth gain of 0.004,
 * which sweeps a 10 ms delay on the voice.
 */
#include "tonmorph/effect/Robot2.h"

namespace effect {

Robot2::Robot2(node::AudioContext* ctx) : Effect(ctx, 3) {
    Own(lfo1, MakeOscillator(ctx, 50.0f, kSawtooth));
    Own(lfo2, MakeOscillator(ctx, 1000.0f, kSawtooth));
    Own(lfo3, MakeOscillator(ctx, 50.0f, kSine));
    Own(depth, MakeGain(ctx, 1.0f));
    SetGain(depth, 0.004f);
    Own(delay, MakeDelay(ctx, 0.0f));
    SetDelayTime(delay, 0.01f);
    Chain(lfo1, depth);
    Chain(lfo2, depth);
    Chain(lfo3, depth, delay->delayTime);
    Chain(delay, output);
    Entry(delay);
    Sources(lfo1, lfo2, lfo3);
}

}  // namespace effect
