/*
 * Builds a two-line pitch shifter. Each delay line's time follows one of two looping ramps, chosen
 * by a gain pair and scaled by a depth gain. Each line's output gain follows a looping fade
 * envelope, and both lines mix into wet. The buffers are built from bufferTime and fadeTime, which
 * the initialiser list sets before the body runs. The second line's sources start later than the
 * first's, and the closing SetPitchOffset chooses direction and depth.
 */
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
        // With 0.1 and 0.05 s at 44100 Hz, each ramp is 4410 frames long, one 100 ms loop.
        const auto down = RampBuffer(false);
        const auto up = RampBuffer(true);
        Own(mod1, LoopingSource(*down));
        Own(mod2, LoopingSource(*down));
        Own(mod3, LoopingSource(*up));
        Own(mod4, LoopingSource(*up));
    }
    Own(mod1Gain, std::make_unique<GainNode>(ctx, 1.0f));
    Own(mod2Gain, std::make_unique<GainNode>(ctx, 1.0f));
    // The rising pair starts muted, matching what SetPitchOffset(0) at the end selects.
    Own(mod3Gain, std::make_unique<GainNode>(ctx, 0.0f));
    Own(mod4Gain, std::make_unique<GainNode>(ctx, 0.0f));
    Chain(mod1, mod1Gain);
    Chain(mod2, mod2Gain);
    Chain(mod3, mod3Gain);
    Chain(mod4, mod4Gain);

    Own(modGain1, std::make_unique<GainNode>(ctx, 1.0f));
    Own(modGain2, std::make_unique<GainNode>(ctx, 1.0f));
    Own(delay1, std::make_unique<DelayNode>(ctx, 0.0f, 1.0f));
    Own(delay2, std::make_unique<DelayNode>(ctx, 0.0f, 1.0f));
    Chain(mod1Gain, modGain1);
    Chain(mod2Gain, modGain2);
    // Each line sums a falling and a rising ramp, but only the one whose gain is 1 reaches the
    // depth gain.
    Chain(mod3Gain, modGain1);
    Chain(mod4Gain, modGain2);
    Chain(modGain1, delay1->delayTime);
    Chain(modGain2, delay2->delayTime);

    {
        const auto fade = FadeBuffer();
        Own(fade1, LoopingSource(*fade));
        Own(fade2, LoopingSource(*fade));
    }
    // These gains start at 0, so each line's level is the fade envelope wired into its gain.
    Own(mix1, std::make_unique<GainNode>(ctx, 0.0f));
    Own(mix2, std::make_unique<GainNode>(ctx, 0.0f));
    Chain(fade1, mix1->gain);
    Chain(fade2, mix2->gain);
    Chain(input, delay1);
    Chain(input, delay2);
    Chain(delay1, mix1);
    Chain(delay2, mix2);
    Chain(mix1, wet);
    Chain(mix2, wet);

    // The delay lines run half a ramp period apart.
    const int64_t t1 = 50;
    // With 0.1 and 0.05 s: t2 = (0.1 + 0.05 - 0.05) * 1000 = 100 ms, which is 50 ms after t1, half
    // the loop. Nothing sounds before t1.
    const auto t2 = static_cast<int64_t>((static_cast<double>(bufferTime) + 0.05 - fadeTime) * 1000.0);
    Source(mod1, t1);
    Source(mod2, t2);
    Source(mod3, t1);
    Source(mod4, t2);
    Source(fade1, t1);
    Source(fade2, t2);

    SetPitchOffset(0.0f);
}

std::unique_ptr<BufferNode> Jungle::LoopingSource(const AudioBus& material) {
    auto source = std::make_unique<BufferNode>(context);
    source->SetBuffer(&material);
    // Armed and looping, so the one-period buffer repeats once Source starts it after its delay.
    source->armed = true;
    source->loop = true;
    return source;
}

Jungle::Lengths Jungle::RampLengths() const {
    const float r = ContextRate();
    Lengths l{};
    // head is one ramp period in frames, and rest, the period beyond two fades, is clamped at 0.
    // With 0.1 and 0.05 s, rest = 0 and total = 4410.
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
    // For an empty bus no pointer is taken, and both loops run zero times because head <= total.
    float* t = l.total > 0 ? bus->Samples(0) : nullptr;
    for (int64_t i = 0; i < l.head; ++i) {
        // Falling: i / head, from 0 to 4409/4410. `up`: (head - i) / total, from 1 at frame 0 to
        // 1/4410 at the last frame.
        t[i] = up ? static_cast<float>(l.head - i) / static_cast<float>(l.total)
                  : static_cast<float>(i) / static_cast<float>(l.head);
    }
    for (int64_t i = l.head; i < l.total; ++i) t[i] = 0.0f;
    bus->silent = false;
    return bus;
}

std::unique_ptr<AudioBus> Jungle::FadeBuffer() const {
    const Lengths l = RampLengths();
    // The fade length in frames: 2205 for 0.05 s.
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
    // Any x <= 0, including 0, selects the falling ramps.
    const bool upward = x > 0.0f;
    SetValue(mod1Gain->gain, upward ? 0.0f : 1.0f);
    SetValue(mod2Gain->gain, upward ? 0.0f : 1.0f);
    SetValue(mod3Gain->gain, upward ? 1.0f : 0.0f);
    SetValue(mod4Gain->gain, upward ? 1.0f : 0.0f);
    // The depth comes out as |x| * 0.05 after SetDelay halves it: x = 0.45 gives 0.0225 s.
    SetDelay(std::fabs(x) * 0.1f);
    previousPitch = x;
}

void Jungle::SetDelay(float d) {
    // A gain parameter that is absent is skipped rather than set.
    const auto v = static_cast<float>(d * 0.5);
    if (modGain1->gain) modGain1->gain->SetTargetAt10Ms(v);
    if (modGain2->gain) modGain2->gain->SetTargetAt10Ms(v);
}

}  // namespace kelvane::composite
