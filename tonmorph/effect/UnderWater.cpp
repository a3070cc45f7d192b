/*
 * Builds UnderWater: the voice passes at half gain through an auto-wah, a 500 Hz lowpass and the
 * compressor, while a background file resource at 0.3 gain joins at the compressor. The wah
 * settings map by index to lambdas that skip missing wah parts.
 */
#include "tonmorph/effect/UnderWater.h"

#include <cmath>

namespace effect {

namespace {
constexpr int32_t kMusicResource = 113;

float WahDepthGain(float depth) {
    // Example: a depth of 3.5 gives 2^13.5 ≈ 11585.
    return static_cast<float>(std::pow(2.0, static_cast<double>(depth) + 10.0));
}
}  // namespace

UnderWater::UnderWater(node::AudioContext* ctx) : Effect(ctx, 15) {
    Own(lowpass, MakeLowpass(ctx, 500.0f));
    Own(comp, MakeCompressor(ctx));
    Own(music, MakeBackground(ctx, kMusicResource, L"MP3"));
    Own(wah, std::make_unique<composite::AutoWah>(ctx));
    SetFrequency(wah->follower, 10.0f);
    SetGain(wah->depthGain, WahDepthGain(3.5f));
    if (wah->filter) SetValue(wah->filter->Q, 5.0f);
    Own(input, MakeGain(ctx, 0.5f));
    Own(background, MakeGain(ctx, 0.3f));

    Chain(input, wah, lowpass, comp, output);
    // The background bypasses the wah and the lowpass, so those settings never touch it.
    Chain(music, background, comp);
    Entry(input);
    Sources(wah, music);
    // The depth setting is an exponent: the sweep gain is 2^(depth + 10).
    auto wahDepth = [this](float v) {
        if (wah) SetGain(wah->depthGain, WahDepthGain(v));
    };
    auto wahQ = [this](float v) {
        if (wah && wah->filter) SetValue(wah->filter->Q, v);
    };
    auto wahFollower = [this](float v) {
        if (wah) SetFrequency(wah->follower, v);
    };
    Settings(
        {FrequencyOf(lowpass), wahFollower, wahDepth, wahQ, GainOf(input), GainOf(background), OutputGain()});
}

}  // namespace effect
