/*
 * Chains two 2000 Hz lowpasses, two 500 Hz highpasses, distortion at 0.5 and the compressor in
 * series, and enters at the first lowpass.
 */
#include "tonmorph/effect/Megaphone.h"

namespace effect {

Megaphone::Megaphone(node::AudioContext* ctx) : Effect(ctx, 20) {
    Own(comp, MakeCompressor(ctx));
    Own(dist, MakeDistortion(ctx, 0.5f));
    Own(lp1, MakeLowpass(ctx, 2000.0f));
    Own(lp2, MakeLowpass(ctx, 2000.0f));
    Own(hp1, MakeHighpass(ctx, 500.0f));
    Own(hp2, MakeHighpass(ctx, 500.0f));
    Chain(lp1, lp2, hp1, hp2, dist, comp, output);
    Entry(lp1);
}

}  // namespace effect
