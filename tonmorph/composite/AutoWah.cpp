/*
 * Builds an envelope-following wah. A wave-shaper full-wave rectifies the input, a 10 Hz lowpass
 * smooths the result, and a gain scales it into the main lowpass's frequency parameter, while the
 * input itself passes through that lowpass into wet.
 */
#include "tonmorph/composite/AutoWah.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace kelvane::composite {

AutoWah::AutoWah(node::AudioContext* ctx) : Composite(ctx) {
    Own(shaper, std::make_unique<node::WaveShaperNode>(ctx));
    Own(follower, std::make_unique<node::BiquadNode>(ctx));
    follower->type = node::BiquadSection::kLowpass;
    SetValue(follower->frequency, 10.0f);

    // A full-wave rectifier over the input range [-1, 1].
    std::vector<float> rectifier(kRectifierLength);
    for (int64_t j = 0; j < kRectifierLength; ++j) {
        // Index 0 maps to 1, index 32768 to 0 and index 65535 to 32767/32768, so the curve is |x|.
        rectifier[static_cast<size_t>(j)] = static_cast<float>(std::llabs(j - 32768)) / 32768.0f;
    }
    shaper->SetCurve(rectifier.data(), kRectifierLength);

    Own(depthGain, std::make_unique<node::GainNode>(ctx, 1.0f));
    SetValue(depthGain->gain, 11585.0f);
    Own(filter, std::make_unique<node::BiquadNode>(ctx));
    filter->type = node::BiquadSection::kLowpass;
    SetValue(filter->Q, 15.0f);
    SetValue(filter->frequency, 50.0f);

    Chain(input, shaper, follower, depthGain, filter->frequency);
    Chain(input, filter, wet);

    // These later settings stand: Q ends at 5 and the depth gain at 2^13.5, about 11585.2.
    SetValue(follower->frequency, 10.0f);
    SetValue(depthGain->gain, static_cast<float>(std::pow(2.0, 13.5)));
    SetValue(filter->Q, 5.0f);
}

}  // namespace kelvane::composite
