#include "tonmorph/effect/OldRadio.h"

#include <algorithm>

namespace effect {

namespace {
constexpr int32_t kSpeakerResource = 114;
constexpr int32_t kFallbackRate = 44100;
}  // namespace

std::unique_ptr<kelvane::AudioBus> OldRadio::MakeNoise(Random15& random, int64_t frames, int32_t rate) {
    auto bus = std::make_unique<kelvane::AudioBus>(1, frames, rate);
    bus->SetFrames(frames);
    float* x = bus->Samples(0);
    for (int64_t i = 0; i < frames; i += kNoiseRun) {
        const auto v = static_cast<float>(2.0 * random.Next() / 32768.0);
        std::fill(x + i, x + std::min(i + kNoiseRun, frames), v);
    }
    bus->silent = false;
    return bus;
}

OldRadio::OldRadio(node::AudioContext* ctx, uint32_t noiseSeed) : Effect(ctx) {
    type = 21;
    lfo = MakeOscillator(ctx, 440.0f, kSine);
    depth = MakeGain(ctx, 1.0f);
    delay = MakeDelay(ctx, 0.0f);
    noise = std::make_unique<node::BufferNode>(ctx);
    noise->armed = true;
    noise->loop = true;
    crackle = MakeGain(ctx, 1.0f);
    impulse = LoadImpulse(kSpeakerResource);
    reverb = MakeReverb(ctx, impulse.get());
    dist = MakeDistortion(ctx, 1.0f);
    // Without a destination yet the context has no rate; the engine's rate stands in, so
    // the noise still has a duration and plays.
    const int32_t contextRate = ctx != nullptr ? ctx->SampleRate() : 0;
    Random15 random(noiseSeed);
    noiseBus = MakeNoise(random, kNoiseFrames, contextRate > 0 ? contextRate : kFallbackRate);
    noise->SetBuffer(noiseBus.get());

    Link(noise.get(), crackle->gain.get());
    Link(crackle.get(), delay.get());
    Link(lfo.get(), depth.get());
    Link(depth.get(), delay->delayTime.get());
    Link(delay.get(), reverb.get());
    Link(reverb.get(), dist.get());
    Link(dist.get(), output.get());
}

OldRadio::~OldRadio() {
    OldRadio::Dispose();
}

void OldRadio::Dispose() {
    Release(lfo, depth, delay, noise, crackle, reverb, dist);
    impulse.reset();
    noiseBus.reset();
    Effect::Dispose();
}

void OldRadio::SetParams(const float* values, int32_t count) {
    if (values == nullptr) return;
    if (count > 0) SetFrequency(lfo, Clamp(values[0], 0.0f, 1.0f));
    if (count > 1) SetGain(depth, Clamp(values[1], 0.0f, 0.1f));
    if (count > 2) SetDelayTime(delay, Clamp(values[2], 0.005f, 0.1f));
    if (count > 3) SetGain(crackle, Clamp(values[3], 0.1f, 1.0f));
    SetOutputGain(*this, values, count, 4);
}

node::AudioNode* OldRadio::Input() {
    return crackle.get();
}

void OldRadio::StartSources() {
    StartAll(lfo, noise);
}

void OldRadio::ArmSources() {
    if (lfo) lfo->Arm();
    if (noise) noise->StartAt(0);
}

}  // namespace effect
