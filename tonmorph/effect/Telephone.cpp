/*
 * Chains two 2000 Hz lowpasses, two 500 Hz highpasses and a compressor in series, entering at the
 * first lowpass.
 */
#include "tonmorph/effect/Telephone.h"

namespace effect {

Telephone::Telephone(node::AudioContext* ctx) : Effect(ctx, 18) {
    Own(lp1, MakeLowpass(ctx, 2000.0f));
    Own(lp2, MakeLowpass(ctx, 2000.0f));
    Own(hp1, MakeHighpass(ctx, 500.0f));
    Own(hp2, MakeHighpass(ctx, 500.0f));
    Own(comp, MakeCompressor(ctx));
    Chain(lp1, lp2, hp1, hp2, comp, output);
    Entry(lp1);
}

}  // namespace effect
