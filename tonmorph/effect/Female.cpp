/*
 * Builds effect 6: shifter into compressor into output; the shifter is entry, source and setting
 * 0.
 */
#include "tonmorph/effect/Female.h"

namespace effect {

Female::Female(node::AudioContext* ctx) : Effect(ctx, 6) {
    Own(pitch, MakePitchShifter(ctx, 0.45f));
    Own(comp, MakeCompressor(ctx));
    Chain(pitch, comp, output);
    Entry(pitch);
    Source(pitch);
    Settings({PitchOffsetOf(pitch), OutputGain()});
}

}  // namespace effect
