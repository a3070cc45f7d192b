#pragma once

#include <memory>

#include "tonmorph/node/AudioNode.h"
#include "tonmorph/node/AudioTimeline.h"

namespace kelvane::node {

// A control signal: the timeline's value at each frame plus whatever audio is
// connected into it. Owners read its outputBus channel 0 directly and connect it
// as one of their inputs so that the context processes it first.
class AudioParam : public AudioNode, public kelvane::AudioTimeline {
  public:
    int64_t position = 0;

    explicit AudioParam(AudioContext* ctx, float initialValue = 0.0f);

    void SetChannels(int16_t count) override;
    int64_t Process(int32_t flags) override;
    void Reset() override;
    void Dispose() override;
    bool WritesWholeOutput() const override { return enabled && summingBus->channels == 1; }

    // The value of frame i of the current block.
    float ValueOfFrame(int64_t i) const { return outputBus->Samples(0)[i]; }
    // True when every frame of the current block holds the same value (no automation, nothing
    // connected): owners may then work from frame 0 alone.
    bool ConstantBlock() const { return constantBlock; }

  private:
    bool constantBlock = false;
    // The output bus still holds the last constant block, filled with this value: a parameter
    // that holds still need not refill it every block.
    bool filled = false;
    uint32_t filledBits = 0;
};

// Sets a parameter's value (its default, read at the next block) when the parameter exists.
inline void SetValue(const std::unique_ptr<AudioParam>& param, float value) {
    if (param) param->defaultValue = value;
}

}  // namespace kelvane::node
