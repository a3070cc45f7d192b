#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "tonmorph/node/AudioNode.h"
#include "tonmorph/node/DestinationNode.h"

namespace kelvane::node::testkit {

// A source that writes value(frame) into every channel; frame counts from the
// first block the node produces.
class SignalSource : public AudioNode {
  public:
    std::function<float(int64_t)> value;
    int64_t frame = 0;
    int initializeCalls = 0;
    std::atomic<int> pulls{0};

    SignalSource(AudioContext* ctx, std::function<float(int64_t)> fn, int16_t channelCount = 2)
        : AudioNode(ctx, kSource, false, true), value(std::move(fn)) {
        channels = channelCount;
    }

    int32_t Initialize(int32_t rate, int64_t frames) override {
        ++initializeCalls;
        return AudioNode::Initialize(rate, frames);
    }
    int64_t Pull(int32_t flags) override {
        ++pulls;
        return AudioNode::Pull(flags);
    }
    int64_t Process(int32_t) override {
        outputBus->Resize(channels, framesPerBlock);
        outputBus->SetFrames(framesPerBlock);
        for (int64_t i = 0; i < framesPerBlock; ++i) {
            const float v = value(frame + i);
            for (int c = 0; c < channels; ++c) outputBus->Samples(c)[i] = v;
        }
        frame += framesPerBlock;
        outputBus->silent = false;
        return framesPerBlock;
    }
};

// A processor that outputs its mixed input times `gain`, remembering the first
// sample of every block it processed.
class ScaleNode : public AudioNode {
  public:
    float gain;
    int initializeCalls = 0;
    int processCalls = 0;
    std::vector<float> firstSamples;

    explicit ScaleNode(AudioContext* ctx, float g = 1.0f) : AudioNode(ctx, kProcessor, true, true), gain(g) {
        firstSamples.reserve(1024);
    }

    int32_t Initialize(int32_t rate, int64_t frames) override {
        ++initializeCalls;
        return AudioNode::Initialize(rate, frames);
    }
    int64_t Process(int32_t) override {
        ++processCalls;
        outputBus->CopyFrom(*summingBus);
        for (int c = 0; c < outputBus->channels; ++c) {
            float* s = outputBus->Samples(c);
            for (int64_t i = 0; i < outputBus->Frames(); ++i) s[i] *= gain;
        }
        if (firstSamples.size() < firstSamples.capacity()) firstSamples.push_back(summingBus->Samples(0)[0]);
        return framesPerBlock;
    }
};

// A destination that keeps every frame it receives (channels 0 and 1), for graphs
// rendered without a file or a sound device. Connect it besides the context's own
// destination, which then stays unconnected.
class CaptureSink : public DestinationNode {
  public:
    std::vector<float> left;
    std::vector<float> right;

    explicit CaptureSink(AudioContext* ctx, size_t reserveFrames = 1 << 20) : DestinationNode(ctx, 1) {
        left.reserve(reserveFrames);
        right.reserve(reserveFrames);
    }
    int64_t Process(int32_t) override {
        const AudioBus& bus = *summingBus;
        const float* l = bus.Samples(0);
        const float* r = bus.channels > 1 ? bus.Samples(1) : l;
        left.insert(left.end(), l, l + bus.Frames());
        right.insert(right.end(), r, r + bus.Frames());
        return bus.Frames();
    }
    int64_t FramesDelivered() override { return static_cast<int64_t>(left.size()); }
    void Finish() override {}
};

}  // namespace kelvane::node::testkit
