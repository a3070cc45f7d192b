#include "tonmorph/node/AudioNode.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "tonmorph/node/AudioContext.h"

namespace kelvane::node {

namespace {
// Nodes are built by one thread at a time, but renderers on different worker
// threads may build theirs concurrently: the counter is atomic to stay exact.
std::atomic<int64_t> nodeCounter{0};
}  // namespace

int64_t AudioNode::NextId() {
    return nodeCounter.load();
}

AudioNode::AudioNode(AudioContext* ctx, int32_t nodeKind, bool accepts, bool produces)
    : id(nodeCounter.fetch_add(1)),
      context(ctx),
      kind(nodeKind),
      acceptsInput(accepts),
      producesOutput(produces),
      summingBus(std::make_unique<AudioBus>(2, kDefaultFramesPerBlock, kBusSampleRate)),
      outputBus(std::make_unique<AudioBus>(2, kDefaultFramesPerBlock, kBusSampleRate)) {}

AudioNode::~AudioNode() {
    // An owner that destroys a node without disposing it must not leave the
    // context holding a dangling pointer.
    if (context != nullptr && !Disposed()) context->RemoveNode(this);
    inputs.clear();
    routing.clear();
}

void AudioNode::AddInput(AudioNode* source, int32_t fromChannel, int32_t toChannel) {
    if (!acceptsInput || source == nullptr) return;
    inputs.insert(source);
    routing[source->id] = {fromChannel, toChannel};
}

void AudioNode::RemoveInput(AudioNode* source) {
    if (source == nullptr) return;
    inputs.erase(source);
    routing.erase(source->id);
}

int32_t AudioNode::Initialize(int32_t rate, int64_t frames) {
    sampleRate = rate;
    framesPerBlock = frames;
    if (Disposed()) return 0;
    summingBus->Resize(channels, frames);
    summingBus->SetFrames(frames);
    outputBus->Resize(channels, frames);
    outputBus->SetFrames(frames);
    return 0;
}

void AudioNode::SetChannels(int16_t count) {
    channels = count;
}

void AudioNode::SumInputs() {
    AudioBus& sum = *summingBus;
    sum.SetFrames(framesPerBlock);
    sum.silent = true;
    const int64_t capacity = sum.channels > 0 && sum.channel[0] ? sum.channel[0]->capacity : 0;
    // Zeros over the whole capacity, every channel's size at least the capacity: what the mixing
    // starts from.
    auto clear = [&] {
        if (sum.channels == zeroedChannels && capacity == zeroedCapacity && capacity > 0) {
            for (int c = 0; c < sum.channels; ++c) {
                if (sum.channel[c]->size < capacity) sum.channel[c]->size = capacity;
            }
            return;
        }
        sum.Fill(0.0f);
        zeroedChannels = sum.channels;
        zeroedCapacity = capacity;
    };
    auto fits = [&](int64_t frames) {
        for (int c = 0; c < sum.channels; ++c) {
            if (sum.channel[c]->capacity < capacity) return false;
        }
        return frames > 0 && frames <= capacity;
    };
    bool started = false;
    for (AudioNode* in : inputs) {
        if (in->kind == kParameter) {
            // The owner reads its parameters directly; a parameter only keeps the owner running.
            sum.silent = false;
            continue;
        }
        if (in->Disposed() || in->outputBus->silent) continue;
        const AudioBus& src = *in->outputBus;
        const bool routed = in->kind == kChannelPick || in->kind == kChannelPlace;
        const int64_t frames = src.Frames();
        if (!started && !routed && src.channels == sum.channels && fits(frames)) {
            // The first input is copied rather than added to zeros: the same samples (but for the
            // sign of a zero), one pass instead of two.
            for (int c = 0; c < sum.channels; ++c) {
                Buffer<float>& b = *sum.channel[c];
                std::memcpy(b.data, src.Samples(c), static_cast<size_t>(frames) * sizeof(float));
                std::memset(b.data + frames, 0, static_cast<size_t>(capacity - frames) * sizeof(float));
                if (b.size < capacity) b.size = capacity;
            }
        } else {
            if (!started) clear();
            if (routed) {
                const auto r = routing[in->id];
                const int from = in->kind == kChannelPick ? r.first : 0;
                const int to = in->kind == kChannelPick ? 0 : r.second;
                if (from < 0 || from >= src.channels || to < 0 || to >= sum.channels) continue;
                const int64_t n =
                    std::min({framesPerBlock, src.channel[from]->capacity, sum.channel[to]->capacity});
                float* d = sum.Samples(to);
                const float* x = src.Samples(from);
                for (int64_t i = 0; i < n; ++i) d[i] += x[i];
            } else {
                sum.MixFrom(src);
            }
        }
        started = true;
        zeroedChannels = 0;
        sum.silent = sum.silent && src.silent;
    }
    if (!started) clear();
}

void AudioNode::MixInputs() {
    if (Disposed()) return;
    SumInputs();
    const AudioBus& sum = *summingBus;
    outputFromSum = !WritesWholeOutput() || sum.Frames() != framesPerBlock;
    if (outputFromSum) {
        outputBus->CopyFrom(sum);
        return;
    }
    // All that the copy would have left but the samples, which Process writes.
    outputBus->Resize(sum.channels, framesPerBlock);
    outputBus->SetFrames(framesPerBlock);
    outputBus->sampleRate = sum.sampleRate;
    outputBus->silent = sum.silent;
}

int64_t AudioNode::Process(int32_t) {
    return 0;
}

void AudioNode::Stop() {}

void AudioNode::Reset() {}

void AudioNode::Dispose() {
    summingBus.reset();
    outputBus.reset();
    if (context != nullptr) context->RemoveNode(this);
}

int64_t AudioNode::Pull(int32_t flags) {
    if (Disposed()) return 0;
    MixInputs();
    if (!enabled) return 0;
    if (kind == kProcessor && summingBus->silent) return 0;
    return Process(flags);
}

}  // namespace kelvane::node
