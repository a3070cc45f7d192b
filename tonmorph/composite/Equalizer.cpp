/*
 * Builds a graphic equaliser as peaking biquads in series from input to wet, each with Q 1.4, flat
 * gain and a fixed centre frequency.
 */
#include "tonmorph/composite/Equalizer.h"

namespace kelvane::composite {

const std::array<float, Equalizer::kBands>& Equalizer::BandFrequencies() {
    // Built once on first call: 30 Hz and 60 Hz, then doubling from 125, so j=2 is 125 Hz and j=3
    // is 250 Hz.
    static const std::array<float, kBands> table = [] {
        std::array<float, kBands> t{30.0f, 60.0f};
        float f = 125.0f;
        for (int j = 2; j < kBands; ++j, f *= 2.0f) t[static_cast<size_t>(j)] = f;
        return t;
    }();
    return table;
}

Equalizer::Equalizer(node::AudioContext* ctx) : Composite(ctx) {
    node::AudioNode* previous = input.get();
    for (int j = 0; j < kBands; ++j) {
        auto& band = bands[static_cast<size_t>(j)];
        Own(band, std::make_unique<node::BiquadNode>(ctx));
        band->type = node::BiquadSection::kPeaking;
        SetValue(band->Q, 1.4f);
        SetValue(band->gain, 0.0f);
        SetValue(band->frequency, BandFrequencies()[static_cast<size_t>(j)]);
        Link(previous, band.get());
        previous = band.get();
    }
    Link(previous, wet.get());
}

void Equalizer::SetBandGain(int j, float gainDb) {
    // An index out of range, or a band that is missing, is ignored without a complaint.
    if (j < 0 || j >= kBands || !bands[static_cast<size_t>(j)]) return;
    SetValue(bands[static_cast<size_t>(j)]->gain, gainDb);
}

}  // namespace kelvane::composite
