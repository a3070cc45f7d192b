#pragma once

#include <memory>

#include "tonmorph/io/Player.h"
#include "tonmorph/node/Buffer.h"
#include "tonmorph/node/DestinationNode.h"

namespace kelvane::node {

// Realtime destination: every block with signal is interleaved to 16-bit PCM and
// queued in the player; silent blocks queue nothing and count no frames. The
// device is opened once in the node's life, with the format of the first
// Initialize that succeeds. FramesDelivered is what the player has handed to the
// device, against which the render loop paces itself.
class PlayerNode : public DestinationNode {
  public:
    std::unique_ptr<io::Player> player;  // a sound-server player unless the owner puts another in
    Buffer<char> pcm;
    bool deviceOpened = false;

    explicit PlayerNode(AudioContext* ctx);
    ~PlayerNode() override;

    // A device that does not open fails with the negated device code (always negative).
    int32_t Initialize(int32_t rate, int64_t frames) override;
    int64_t Process(int32_t flags) override;
    void Stop() override;
    void Reset() override;
    void Dispose() override;
    int64_t FramesDelivered() override;
    int32_t OnRenderEnd() override;
    void Finish() override {}
};

}  // namespace kelvane::node
