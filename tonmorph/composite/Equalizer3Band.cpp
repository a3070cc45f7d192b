#include "tonmorph/composite/Equalizer3Band.h"

namespace kelvane::composite {

namespace {
std::unique_ptr<node::BiquadNode> Band(node::AudioContext* ctx, int32_t type, float hz, float gainDb) {
    auto band = std::make_unique<node::BiquadNode>(ctx);
    band->type = type;
    SetValue(band->frequency, hz);
    SetValue(band->gain, gainDb);
    return band;
}
}  // namespace

Equalizer3Band::Equalizer3Band(node::AudioContext* ctx) : Composite(ctx) {
    highShelf = Band(ctx, node::BiquadSection::kHighshelf, 2500.0f, -10.0f);
    lowShelf = Band(ctx, node::BiquadSection::kLowshelf, 100.0f, 1.0f);
    peak = Band(ctx, node::BiquadSection::kPeaking, 900.0f, -7.0f);
    SetValue(peak->Q, 1.0f);
    Link(input.get(), highShelf.get());
    Link(highShelf.get(), peak.get());
    Link(peak.get(), lowShelf.get());
    Link(lowShelf.get(), wet.get());
}

Equalizer3Band::~Equalizer3Band() {
    Equalizer3Band::Dispose();
}

void Equalizer3Band::Dispose() {
    DisposeNode(highShelf);
    DisposeNode(lowShelf);
    DisposeNode(peak);
    Composite::Dispose();
}

}  // namespace kelvane::composite
