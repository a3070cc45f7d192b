#pragma once

#include <array>
#include <memory>

#include "tonmorph/composite/Composite.h"
#include "tonmorph/node/BiquadNode.h"

namespace kelvane::composite {

// Ten peaking bands in series (Q 1.4) whose gains in dB the owner sets per job.
class Equalizer : public Composite {
  public:
    static constexpr int kBands = 10;
    // The centre frequencies: 30 and 60 Hz, then 125 Hz doubled seven times.
    static const std::array<float, kBands>& BandFrequencies();

    std::array<std::unique_ptr<node::BiquadNode>, kBands> bands;

    explicit Equalizer(node::AudioContext* ctx);

    // Gain of band j in dB (ignored for a band outside 0..9).
    void SetBandGain(int j, float gainDb);
};

}  // namespace kelvane::composite
