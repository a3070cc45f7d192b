#include "tonmorph/node/ConvolutionNode.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kelvane::node {

ConvolutionNode::ConvolutionNode(AudioContext* ctx) : AudioNode(ctx, kProcessor, true, true) {}

ConvolutionNode::~ConvolutionNode() {
    for (auto& c : convolvers) c.reset();
}

float ConvolutionNode::NormalizationScale(const AudioBus& bus, int32_t nodeSampleRate) {
    const int64_t frames = bus.Frames();
    float power = 0.0f;
    for (int c = 0; c < bus.channels; ++c) {
        if (!bus.channel[c]) continue;
        const float* x = bus.Samples(c);
        const int64_t n = std::min(frames, bus.channel[c]->size);
        float sum = 0.0f;
        for (int64_t i = 0; i < n; ++i) sum += x[i] * x[i];
        power += sum;
    }
    // A silent or empty impulse divides zero by zero here; the floor below catches the NaN.
    power = static_cast<float>(std::sqrt(
        static_cast<double>(power / static_cast<float>(static_cast<int64_t>(bus.channels) * frames))));
    constexpr float kMinPower = 0.000125f;
    if (!std::isfinite(power) || power < kMinPower) power = kMinPower;
    auto s = static_cast<float>(1.0 / static_cast<double>(power) * 0.00125);
    if (bus.sampleRate != 0) {
        // Integer ratio: 48000 over 44100 keeps the scale. A node slower than its impulse would get 0
        // and silence the reverb altogether, so the ratio is at least 1.
        const int32_t ratio = nodeSampleRate / bus.sampleRate;
        s *= static_cast<float>(std::max(ratio, 1));
    }
    if (bus.channels == 4) s *= 0.5f;
    return s;
}

int32_t ConvolutionNode::Initialize(int32_t rate, int64_t frames) {
    AudioNode::Initialize(rate, frames);
    if (impulse == nullptr) return 0;
    const float s = normalize ? NormalizationScale(*impulse, rate) : 1.0f;
    const int16_t impulseChannels = impulse->channels;
    const int64_t impulseFrames = impulse->Frames();
    for (int c = 0; c < channels && c < AudioBus::kMaxChannels; ++c) {
        if (!convolvers[c]) {
            try {
                convolvers[c] = std::make_unique<dsp::Convolver>();
            } catch (const std::bad_alloc&) {
                continue;  // out of memory: this channel stays dry
            }
        }
        if (impulseChannels <= 0 || !impulse->channel[c % impulseChannels]) {
            convolvers[c]->Release();  // nothing to convolve with: the channel passes through
            continue;
        }
        // No error is reported: a convolver that fails to configure stays idle and its channel dry.
        convolvers[c]->Init(frames, impulse->Samples(c % impulseChannels), impulseFrames, s);
    }
    return 0;
}

int64_t ConvolutionNode::Process(int32_t) {
    if (impulse == nullptr || impulse->Frames() <= 0 || Disposed()) return framesPerBlock;
    const int64_t n = summingBus->Frames();
    const int count = std::min({static_cast<int>(channels), static_cast<int>(summingBus->channels),
                                static_cast<int>(outputBus->channels)});
    for (int c = 0; c < count; ++c) {
        // A channel without a configured convolver (impulse set after Initialize, channel count
        // raised since) keeps the copy of its input.
        if (!convolvers[c] || !convolvers[c]->Configured()) continue;
        convolvers[c]->Process(summingBus->Samples(c), n, outputBus->Samples(c));
    }
    return framesPerBlock;
}

void ConvolutionNode::Dispose() {
    for (auto& c : convolvers) {
        if (!c) continue;
        c->Release();
        c.reset();
    }
    AudioNode::Dispose();
}

}  // namespace kelvane::node
