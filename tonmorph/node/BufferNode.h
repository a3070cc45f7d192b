#pragma once

#include "tonmorph/node/SourceNode.h"

namespace kelvane::node {

// A source playing an AudioBus held in memory (kept in its summing bus, which a
// node without inputs does not otherwise use). Reads wrap around the material.
class BufferNode : public SourceNode {
  public:
    explicit BufferNode(AudioContext* ctx);

    void SetBuffer(const AudioBus* bus);
    int32_t Initialize(int32_t rate, int64_t frames) override;
    int64_t ReadFrames(int64_t busOffset, int64_t frames) override;
    int32_t SourceSampleRate() override;
    int64_t DurationMs() override;
};

}  // namespace kelvane::node
