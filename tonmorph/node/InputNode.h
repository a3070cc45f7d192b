#pragma once

#include "tonmorph/node/AudioNode.h"

namespace kelvane::node {

// Common base of sources and oscillators: nodes without inputs that produce
// output only while armed, and after the end of their material yield one extra
// silent block that still counts as signal, so processors downstream run once more.
class InputNode : public AudioNode {
  public:
    bool armed = false;
    bool loop = false;
    bool ended = false;
    bool endReported = false;

    explicit InputNode(AudioContext* ctx);

    // Stores rate and block, sizes the output bus and clears `ended`; the summing bus is untouched.
    int32_t Initialize(int32_t rate, int64_t frames) override;
    void Stop() override;
    int64_t Pull(int32_t flags) override;
    // Slots 10 and 11.
    virtual void Start();
    virtual void Arm();
};

}  // namespace kelvane::node
