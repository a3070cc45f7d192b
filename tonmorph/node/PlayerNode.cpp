#include "tonmorph/node/PlayerNode.h"

namespace kelvane::node {

PlayerNode::PlayerNode(AudioContext* ctx) : DestinationNode(ctx, 0) {}

int32_t PlayerNode::Initialize(int32_t rate, int64_t frames) {
    framesDelivered = 0;
    return AudioNode::Initialize(rate, frames);
}

int64_t PlayerNode::Process(int32_t) {
    framesDelivered += framesPerBlock;
    return summingBus->Frames();
}

}  // namespace kelvane::node
