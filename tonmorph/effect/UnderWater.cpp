#include "tonmorph/effect/UnderWater.h"

#include <cmath>

namespace effect {

namespace {
constexpr int32_t kMusicResource = 113;

float WahDepthGain(float depth) {
    return static_cast<float>(std::pow(2.0, static_cast<double>(depth) + 10.0));
}
}  // namespace

UnderWater::UnderWater(node::AudioContext* ctx) : Effect(ctx) {
    type = 15;
    lowpass = MakeLowpass(ctx, 500.0f);
    comp = MakeCompressor(ctx);
    music = MakeBackground(ctx, kMusicResource, L"MP3");
    wah = std::make_unique<composite::AutoWah>(ctx);
    SetFrequency(wah->follower, 10.0f);
    SetGain(wah->depthGain, WahDepthGain(3.5f));
    if (wah->filter) SetValue(wah->filter->Q, 5.0f);
    input = MakeGain(ctx, 0.5f);
    background = MakeGain(ctx, 0.3f);

    Link(input.get(), wah->input.get());
    Link(wah->output.get(), lowpass.get());
    Link(lowpass.get(), comp.get());
    Link(comp.get(), output.get());
    Link(music.get(), background.get());
    Link(background.get(), comp.get());
}

UnderWater::~UnderWater() {
    UnderWater::Dispose();
}

void UnderWater::Dispose() {
    Release(lowpass, comp, music, wah, input, background);
    Effect::Dispose();
}

void UnderWater::SetParams(const float* values, int32_t count) {
    if (values == nullptr) return;
    if (count > 0) SetFrequency(lowpass, Clamp(values[0], kSmallestFloat, kLargestFloat));
    if (wah) {
        if (count > 1) SetFrequency(wah->follower, Clamp(values[1], 0.25f, 20.0f));
        if (count > 2) SetGain(wah->depthGain, WahDepthGain(Clamp(values[2], 0.0f, 4.0f)));
        if (count > 3 && wah->filter) SetValue(wah->filter->Q, Clamp(values[3], 0.0f, 20.0f));
    }
    if (count > 4) SetGain(input, Clamp(values[4], 0.0f, 4.0f));
    if (count > 5) SetGain(background, Clamp(values[5], 0.0f, 4.0f));
    SetOutputGain(*this, values, count, 6);
}

node::AudioNode* UnderWater::Input() {
    return input.get();
}

void UnderWater::StartSources() {
    if (wah) wah->StartSources();
    if (music) music->Start();
}

void UnderWater::ArmSources() {
    if (wah) wah->ArmSources();
    if (music) music->StartAt(0);
}

}  // namespace effect
