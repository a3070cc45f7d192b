/*
 * Builds a fixed chain of three biquads from input to wet: a 2500 Hz high shelf at -10 dB, a 900
 * Hz peak at -7 dB with Q 1, then a 100 Hz low shelf at +1 dB.
 */
#include "tonmorph/composite/Equalizer3Band.h"

namespace kelvane::composite {

namespace {
// Sets only type, frequency and gain; any other setting, such as Q, is left to the caller.
std::unique_ptr<node::BiquadNode> Band(node::AudioContext* ctx, int32_t type, float hz, float gainDb) {
    auto band = std::make_unique<node::BiquadNode>(ctx);
    band->type = type;
    SetValue(band->frequency, hz);
    SetValue(band->gain, gainDb);
    return band;
}
}  // namespace

Equalizer3Band::Equalizer3Band(node::AudioContext* ctx) : Composite(ctx) {
    Own(highShelf, Band(ctx, node::BiquadSection::kHighshelf, 2500.0f, -10.0f));
    Own(lowShelf, Band(ctx, node::BiquadSection::kLowshelf, 100.0f, 1.0f));
    Own(peak, Band(ctx, node::BiquadSection::kPeaking, 900.0f, -7.0f));
    SetValue(peak->Q, 1.0f);
    Chain(input, highShelf, peak, lowShelf, wet);
}

}  // namespace kelvane::composite
