/*
 * Builds one serial chain: a 1300 Hz lowpass feeds a distortion.
 */
#include "tonmorph/effect/Astronaut.h"

namespace effect {

Astronaut::Astronaut(node::AudioContext* ctx) : Effect(ctx, 4) {
    Own(lp1, MakeLowpass(ctx, 1300.0f));
    Own(lp2, MakeLowpass(ctx, 2000.0f));
    Own(lp3, MakeLowpass(ctx, 2000.0f));
    Own(hp1, MakeHighpass(ctx, 500.0f));
    Own(hp2, MakeHighpass(ctx, 500.0f));
    Own(comp, MakeCompressor(ctx));
    Own(dist, MakeDistortion(ctx, 0.5f));
    // Two lowpasses and two highpasses after the distortion trim its output before compression.
    Chain(lp1, dist, lp2, lp3, hp1, hp2, comp, output);
    Entry(lp1);
}

}  // namespace effect
