/*
 * Builds Transformer: one input gain fans out to four pitch shifters at offsets -0.1, -0.2, -0.4
 * and -0.8, and all four feed one compressor before the output.
 */
#include "tonmorph/effect/Transformer.h"

namespace effect {

Transformer::Transformer(node::AudioContext* ctx) : Effect(ctx, 11) {
    Own(input, MakeGain(ctx, 1.0f));
    Own(pitch1, MakePitchShifter(ctx, -0.1f));
    Own(pitch2, MakePitchShifter(ctx, -0.2f));
    Own(pitch3, MakePitchShifter(ctx, -0.4f));
    Own(pitch4, MakePitchShifter(ctx, -0.8f));
    Own(comp, MakeCompressor(ctx));
    Chain(input, pitch1, comp);
    Chain(input, pitch2, comp);
    Chain(input, pitch3, comp);
    Chain(input, pitch4, comp);
    Chain(comp, output);
    Entry(input);
    Sources(pitch1, pitch2, pitch3, pitch4);
}

}  // namespace effect
