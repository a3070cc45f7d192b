#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "tonmorph/node/AudioBus.h"

namespace kelvane::node {

class AudioContext;

enum NodeKind : int32_t {
    kProcessor = 0,
    kSource = 1,
    kDestination = 2,
    kParameter = 3,
    kChannelPick = 4,
    kChannelPlace = 5,
};

// A connection's channel pair that takes every channel of the source to every channel of the
// destination (mixed up or down as needed).
inline constexpr int32_t kAllChannels = 6;

class AudioNode;

// Inputs are kept in creation order, so that the order in which they are summed and processed, and
// with it every rounding of a render, is the same in every run and does not hang on heap addresses.
struct ByNodeId {
    bool operator()(const AudioNode* a, const AudioNode* b) const;
};
using NodeSet = std::set<AudioNode*, ByNodeId>;

// Base of every graph node: its inputs, the mixing of their outputs into the
// summing bus, and the output bus of the current block. Nodes are not locked
// themselves: a running context calls them under its lock (see AudioContext).
class AudioNode {
  public:
    static constexpr int64_t kDefaultFramesPerBlock = 4096;
    static constexpr int32_t kBusSampleRate = 44100;

    int64_t id;
    AudioContext* context;
    int32_t kind;
    bool acceptsInput;
    bool producesOutput;
    NodeSet inputs;
    std::map<int64_t, std::pair<int32_t, int32_t>> routing;
    int16_t channels = 2;
    int64_t framesPerBlock = kDefaultFramesPerBlock;
    int32_t sampleRate = 0;
    std::unique_ptr<AudioBus> summingBus;
    std::unique_ptr<AudioBus> outputBus;
    bool enabled = true;

    AudioNode(AudioContext* ctx, int32_t nodeKind, bool accepts, bool produces);
    AudioNode(const AudioNode&) = delete;
    AudioNode& operator=(const AudioNode&) = delete;
    virtual ~AudioNode();

    // Slots 0..9, in this order.
    virtual void AddInput(AudioNode* source, int32_t fromChannel, int32_t toChannel);
    virtual void RemoveInput(AudioNode* source);
    virtual int32_t Initialize(int32_t rate, int64_t frames);
    virtual void SetChannels(int16_t count);
    virtual void MixInputs();
    virtual int64_t Process(int32_t flags);
    virtual void Stop();
    virtual void Reset();
    virtual void Dispose();
    virtual int64_t Pull(int32_t flags);
    // True when this block's Process will write every channel and frame of the output bus, asked
    // once the inputs are summed: MixInputs then leaves the output bus to it instead of copying
    // the sum there first.
    virtual bool WritesWholeOutput() const { return false; }

    // True once Dispose has released the buses; such a node produces nothing.
    bool Disposed() const { return !summingBus || !outputBus; }

    // The process-wide id counter (next id to hand out), for tests and diagnostics.
    static int64_t NextId();

  protected:
    // Whether the last MixInputs copied the sum into the output bus.
    bool outputFromSum = true;

  private:
    // The summing bus is all zeros over this many channels of this capacity since MixInputs last
    // cleared it (nothing but MixInputs writes a summing bus it reads): a node whose inputs stay
    // silent or absent need not clear it again every block.
    int16_t zeroedChannels = 0;
    int64_t zeroedCapacity = 0;

    // Sum of the audible inputs into the summing bus; the first one copied where it can be.
    void SumInputs();
};

inline bool ByNodeId::operator()(const AudioNode* a, const AudioNode* b) const {
    return a->id < b->id;
}

}  // namespace kelvane::node
