#pragma once

#include "tonmorph/node/AudioNode.h"

namespace kelvane::node {

// The one sink of a context: a file writer for offline renders or a player.
class DestinationNode : public AudioNode {
  public:
    int32_t sampleRate = 44100;
    int32_t writesToFile = 1;

    DestinationNode(AudioContext* ctx, int32_t toFile);

    // Slots 10..13.
    virtual void SetFormat(int32_t rate, int16_t channelCount);
    virtual int64_t FramesDelivered() = 0;
    virtual int32_t OnRenderEnd();
    virtual void Finish() = 0;
};

}  // namespace kelvane::node
