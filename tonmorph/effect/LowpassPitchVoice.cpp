/*
 * Builds the graph shared by Uncle and Male, lowpass into pitch shifter into output, with the
 * shifter registered as the source and settings ordered frequency, pitch offset, output gain.
 */
#include "tonmorph/effect/LowpassPitchVoice.h"

namespace effect {

LowpassPitchVoice::LowpassPitchVoice(node::AudioContext* ctx, int32_t number, float lowpassHz,
                                     float pitchOffset)
    : Effect(ctx, number) {
    Own(lowpass, MakeLowpass(ctx, lowpassHz));
    Own(pitch, MakePitchShifter(ctx, pitchOffset));
    Chain(lowpass, pitch, output);
    Entry(lowpass);
    Source(pitch);
    Settings({FrequencyOf(lowpass), PitchOffsetOf(pitch), OutputGain()});
}

}  // namespace effect
