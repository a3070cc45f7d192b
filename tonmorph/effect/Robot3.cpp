/*
 * Builds Robot3 like Robot2 but without the sine: 50 Hz and 500 Hz sawtooths sum into one 0.004
 * gain that sweeps a 10 ms delay.
 */
#include "tonmorph/effect/Robot3.h"

namespace effect {

Robot3::Robot3(node::AudioContext* ctx) : Effect(ctx, 22) {
    Own(lfo1, MakeOscillator(ctx, 50.0f, kSawtooth));
    Own(lfo2, MakeOscillator(ctx, 500.0f, kSawtooth));
    Own(depth, MakeGain(ctx, 1.0f));
    SetGain(depth, 0.004f);
    Own(delay, MakeDelay(ctx, 0.0f));
    SetDelayTime(delay, 0.01f);
    Chain(lfo1, depth);
    Chain(lfo2, depth, delay->delayTime);
    Chain(delay, output);
    Entry(delay);
    Sources(lfo1, lfo2);
}

}  // namespace effect
