#include "tonmorph/node/AudioNode.h"

#include <atomic>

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

void AudioNode::MixInputs() {
    if (Disposed()) return;
    AudioBus& sum = *summingBus;
    sum.SetFrames(framesPerBlock);
    sum.Fill(0.0f);
    sum.silent = true;
    for (AudioNode* in : inputs) {
        if (in->kind == kParameter) {
            // The owner reads its parameters directly; a parameter only keeps the owner running.
            sum.silent = false;
            continue;
        }
        if (in->Disposed() || in->outputBus->silent) continue;
        const AudioBus& src = *in->outputBus;
        if (in->kind == kChannelPick || in->kind == kChannelPlace) {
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
        sum.silent = sum.silent && src.silent;
    }
    outputBus->CopyFrom(sum);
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
