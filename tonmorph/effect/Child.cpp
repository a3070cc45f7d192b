/*
 * Builds effect 7: the equaliser is the entry and feeds the vocoder at 1.5 times pitch, then a 50
 * Hz highpass, then the output.
 */
#include "tonmorph/effect/Child.h"

namespace effect {

Child::Child(node::AudioContext* ctx) : Effect(ctx, 7) {
    Own(vocoder, MakeVocoder(ctx, 1.5f, 1.0f));
    Own(eq, std::make_unique<composite::Equalizer3Band>(ctx));
    Own(highpass, MakeHighpass(ctx, 50.0f));
    Chain(eq, vocoder, highpass, output);
    Entry(eq);
    Settings({FrequencyOf(highpass), GainOf(eq->lowShelf), GainOf(eq->peak), GainOf(eq->highShelf),
              FieldOf(vocoder, &node::PhaseVocoderNode::pitch), OutputGain()});
}

}  // namespace effect
