#include "tonmorph/composite/Jungle.h"

#include <cmath>

namespace kelvane::composite {

using node::BufferNode;
using node::DelayNode;
using node::GainNode;

Jungle::Jungle(node::AudioContext* ctx, float bufferSeconds, float fadeSeconds)
    : Composite(ctx), bufferTime(bufferSeconds), fadeTime(fadeSeconds) {
    // The ramp and fade buses are copied into their sources and freed here.
    {
        const auto down = RampBuffer(false);
        const auto up = RampBuffer(true);
        mod1 = LoopingSource(*down);
        mod2 = LoopingSource(*down);
        mod3 = LoopingSource(*up);
        mod4 = LoopingSource(*up);
    }
    mod1Gain = std::make_unique<GainNode>(ctx, 1.0f);
    mod2Gain = std::make_unique<GainNode>(ctx, 1.0f);
    mod3Gain = std::make_unique<GainNode>(ctx, 0.0f);
    mod4Gain = std::make_unique<GainNode>(ctx, 0.0f);
    Link(mod1.get(), mod1Gain.get());
    Link(mod2.get(), mod2Gain.get());
    Link(mod3.get(), mod3Gain.get());
    Link(mod4.get(), mod4Gain.get());

    modGain1 = std::make_unique<GainNode>(ctx, 1.0f);
    modGain2 = std::make_unique<GainNode>(ctx, 1.0f);
    delay1 = std::make_unique<DelayNode>(ctx, 0.0f, 1.0f);
    delay2 = std::make_unique<DelayNode>(ctx, 0.0f, 1.0f);
    Link(mod1Gain.get(), modGain1.get());
    Link(mod2Gain.get(), modGain2.get());
    Link(mod3Gain.get(), modGain1.get());
    Link(mod4Gain.get(), modGain2.get());
    Link(modGain1.get(), delay1->delayTime.get());
    Link(modGain2.get(), delay2->delayTime.get());

    {
        const auto fade = FadeBuffer();
        fade1 = LoopingSource(*fade);
        fade2 = LoopingSource(*fade);
    }
    mix1 = std::make_unique<GainNode>(ctx, 0.0f);
    mix2 = std::make_unique<GainNode>(ctx, 0.0f);
    Link(fade1.get(), mix1->gain.get());
    Link(fade2.get(), mix2->gain.get());
    Link(input.get(), delay1.get());
    Link(input.get(), delay2.get());
    Link(delay1.get(), mix1.get());
    Link(delay2.get(), mix2.get());
    Link(mix1.get(), wet.get());
    Link(mix2.get(), wet.get());

    SetPitchOffset(0.0f);
}

Jungle::~Jungle() {
    Jungle::Dispose();
}

std::unique_ptr<BufferNode> Jungle::LoopingSource(const AudioBus& material) {
    auto source = std::make_unique<BufferNode>(context);
    source->SetBuffer(&material);
    source->armed = true;
    source->loop = true;
    return source;
}

Jungle::Lengths Jungle::RampLengths() const {
    const float r = ContextRate();
    Lengths l{};
    l.head = static_cast<int64_t>(r * bufferTime);
    l.rest = std::max<int64_t>(0, static_cast<int64_t>(r * (bufferTime - 2.0f * fadeTime)));
    l.head = std::max<int64_t>(0, l.head);
    l.total = l.head + l.rest;
    return l;
}

std::unique_ptr<AudioBus> Jungle::RampBuffer(bool up) const {
    const Lengths l = RampLengths();
    auto bus = std::make_unique<AudioBus>(1, l.total, 44100);
    bus->SetFrames(l.total);
    float* t = l.total > 0 ? bus->Samples(0) : nullptr;
    for (int64_t i = 0; i < l.head; ++i) {
        t[i] = up ? static_cast<float>(l.head - i) / static_cast<float>(l.total)
                  : static_cast<float>(i) / static_cast<float>(l.head);
    }
    for (int64_t i = l.head; i < l.total; ++i) t[i] = 0.0f;
    bus->silent = false;
    return bus;
}

std::unique_ptr<AudioBus> Jungle::FadeBuffer() const {
    const Lengths l = RampLengths();
    const auto f = static_cast<int64_t>(ContextRate() * fadeTime);
    auto bus = std::make_unique<AudioBus>(1, l.total, 44100);
    bus->SetFrames(l.total);
    float* t = l.total > 0 ? bus->Samples(0) : nullptr;
    const auto fade = static_cast<float>(f);
    for (int64_t i = 0; i < l.head; ++i) {
        float v = 1.0f;
        if (f <= 0) {
            v = 1.0f;  // no fade time: a plain gate
        } else if (i < f) {
            v = std::sqrt(static_cast<float>(i) / fade);
        } else if (i >= l.head - f) {
            v = std::sqrt(std::max(0.0f, 1.0f - static_cast<float>(i - (l.head - f)) / fade));
        }
        t[i] = v;
    }
    for (int64_t i = l.head; i < l.total; ++i) t[i] = 0.0f;
    bus->silent = false;
    return bus;
}

void Jungle::SetPitchOffset(float x) {
    const bool upward = x > 0.0f;
    SetValue(mod1Gain->gain, upward ? 0.0f : 1.0f);
    SetValue(mod2Gain->gain, upward ? 0.0f : 1.0f);
    SetValue(mod3Gain->gain, upward ? 1.0f : 0.0f);
    SetValue(mod4Gain->gain, upward ? 1.0f : 0.0f);
    SetDelay(std::fabs(x) * 0.1f);
    previousPitch = x;
}

void Jungle::SetDelay(float d) {
    const auto v = static_cast<float>(d * 0.5);
    if (modGain1->gain) modGain1->gain->SetTargetAt10Ms(v);
    if (modGain2->gain) modGain2->gain->SetTargetAt10Ms(v);
}

void Jungle::ArmSources() {
    constexpr int64_t t1 = 50;
    const auto t2 = static_cast<int64_t>((static_cast<double>(bufferTime) + 0.05 - fadeTime) * 1000.0);
    const std::pair<BufferNode*, int64_t> starts[] = {{mod1.get(), t1}, {mod2.get(), t2},  {mod3.get(), t1},
                                                      {mod4.get(), t2}, {fade1.get(), t1}, {fade2.get(), t2}};
    for (const auto& [source, delayMs] : starts) {
        if (source != nullptr) source->StartAt(delayMs);
    }
}

void Jungle::StartSources() {
    for (BufferNode* source : {mod1.get(), mod2.get(), mod3.get(), mod4.get(), fade1.get(), fade2.get()}) {
        if (source != nullptr) source->Start();
    }
}

void Jungle::Dispose() {
    DisposeNode(mod1);
    DisposeNode(mod2);
    DisposeNode(mod3);
    DisposeNode(mod4);
    DisposeNode(mod1Gain);
    DisposeNode(mod2Gain);
    DisposeNode(mod3Gain);
    DisposeNode(mod4Gain);
    DisposeNode(modGain1);
    DisposeNode(modGain2);
    DisposeNode(fade1);
    DisposeNode(fade2);
    DisposeNode(delay1);
    DisposeNode(delay2);
    DisposeNode(mix1);
    DisposeNode(mix2);
    Composite::Dispose();
}

}  // namespace kelvane::composite
