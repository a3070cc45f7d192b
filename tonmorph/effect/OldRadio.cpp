/*
 * Builds the old-radio voice. A looping noise buffer, filled once at construction by MakeNoise
 * from a seeded generator, drives the crackle gain that multiplies the voice. The voice then
 * passes a delay whose time a sine LFO sweeps, a speaker convolution and distortion. Both the LFO
 * and the noise player are registered as sources.
 */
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
    // Each step fills one run of kNoiseRun frames with a single value; with 32768 frames the final
    // run is cut to 32768 mod 3 = 2 frames.
    for (int64_t i = 0; i < frames; i += kNoiseRun) {
        const auto v = static_cast<float>(2.0 * random.Next() / 32768.0);
        std::fill(x + i, x + std::min(i + kNoiseRun, frames), v);
    }
    bus->silent = false;
    return bus;
}

OldRadio::OldRadio(node::AudioContext* ctx, uint32_t noiseSeed) : Effect(ctx, 21) {
    Own(lfo, MakeOscillator(ctx, 440.0f, kSine));
    Own(depth, MakeGain(ctx, 1.0f));
    Own(delay, MakeDelay(ctx, 0.0f));
    Own(noise, std::make_unique<node::BufferNode>(ctx));
    noise->armed = true;
    noise->loop = true;
    Own(crackle, MakeGain(ctx, 1.0f));
    Own(impulse, LoadImpulse(kSpeakerResource));
    Own(reverb, MakeReverb(ctx, impulse.get()));
    Own(dist, MakeDistortion(ctx, 1.0f));
    // Without a destination yet the context has no rate; the engine's rate stands in, so
    // the noise still has a duration and plays.
    const int32_t contextRate = ctx != nullptr ? ctx->SampleRate() : 0;
    Random15 random(noiseSeed);
    Own(noiseBus, MakeNoise(random, kNoiseFrames, contextRate > 0 ? contextRate : kFallbackRate));
    noise->SetBuffer(noiseBus.get());

    // The noise feeds the crackle gain parameter rather than the audio path, so the voice is
    // multiplied by the noise.
    Chain(noise, crackle->gain);
    Chain(crackle, delay);
    // The LFO, scaled by depth, is added to the delay time, which makes that time wobble.
    Chain(lfo, depth, delay->delayTime);
    Chain(delay, reverb, dist, output);
    Entry(crackle);
    Sources(lfo, noise);
    Settings({FrequencyOf(lfo), GainOf(depth), DelayTimeOf(delay), GainOf(crackle), OutputGain()});
}

}  // namespace effect
