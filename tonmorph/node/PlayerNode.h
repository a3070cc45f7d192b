#pragma once

#include "tonmorph/node/DestinationNode.h"

namespace kelvane::node {

// Realtime destination. Until sound output exists this node accepts every block
// and discards it, reporting each block as delivered so the render loop never
// waits for playback.
class PlayerNode : public DestinationNode {
public:
    int64_t framesDelivered = 0;

    explicit PlayerNode(AudioContext* ctx);

    int32_t Initialize(int32_t rate, int64_t frames) override;
    int64_t Process(int32_t flags) override;
    int64_t FramesDelivered() override { return framesDelivered; }
    void Finish() override {}
};

}  // namespace kelvane::node
