/*
 * Base of the sink: SetFormat only stores the rate and channel count, and OnRenderEnd reports 0
 * unless overridden.
 */
#include "tonmorph/node/DestinationNode.h"

namespace kelvane::node {

DestinationNode::DestinationNode(AudioContext* ctx, int32_t toFile)
    : AudioNode(ctx, kDestination, true, false), writesToFile(toFile) {}

void DestinationNode::SetFormat(int32_t rate, int16_t channelCount) {
    sampleRate = rate;
    channels = channelCount;
}

int32_t DestinationNode::OnRenderEnd() {
    return 0;
}

}  // namespace kelvane::node
