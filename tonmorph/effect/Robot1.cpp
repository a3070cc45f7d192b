/*
 * Builds Robot1: a 700 Hz sine, scaled by 0.004, sweeps a 10 ms delay that feeds a 695 Hz highpass
 * and then the output.
 */
#include "tonmorph/effect/Robot1.h"

namespace effect {

Robot1::Robot1(node::AudioContext* ctx) : Effect(ctx, 2) {
    Own(lfo, MakeOscillator(ctx, 700.0f, kSine));
    Own(delay, MakeDelay(ctx, 0.01f));
    Own(depth, MakeGain(ctx, 0.004f));
    Own(highpass, MakeHighpass(ctx, 695.0f));
    Chain(lfo, depth, delay->delayTime);
    Chain(delay, highpass, output);
    Entry(delay);
    Source(lfo);
}

}  // namespace effect
