#pragma once

#include <array>
#include <memory>

#include "tonmorph/node/AudioParam.h"
#include "tonmorph/node/Buffer.h"

namespace kelvane::node {

// A fractional delay line per channel. The delay time (seconds) is a parameter, so
// other nodes can modulate it; it is held within [0, maxDelayTime] and read with
// linear interpolation. All channels share one write position.
//
// Re-initialised with a shorter line, the write position is wrapped into the new
// line (the lines are zeroed anyway, so only continuity of the ring matters). A line
// that cannot be allocated makes Initialize return -1 and the node pass its input.
class DelayNode : public AudioNode {
  public:
    float maxDelayTime;
    int64_t lineLength = 0;
    std::array<Buffer<float>, AudioBus::kMaxChannels> lines;
    int64_t writeIndex = 0;
    std::unique_ptr<AudioParam> delayTime;

    DelayNode(AudioContext* ctx, float initialDelayTime, float maxDelaySeconds);

    int32_t Initialize(int32_t rate, int64_t frames) override;
    int64_t Process(int32_t flags) override;
    void Reset() override;
    void Dispose() override;
};

}  // namespace kelvane::node
