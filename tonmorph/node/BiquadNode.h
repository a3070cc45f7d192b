#pragma once

#include <array>
#include <memory>

#include "tonmorph/node/AudioParam.h"
#include "tonmorph/node/BiquadSection.h"

namespace kelvane::node {

// A second-order filter per channel with four parameters that may change every
// frame: frequency (Hz), detune (cents, only positive values shift the frequency),
// Q and gain (dB). `type` takes effect at the next Initialize, which also carries a
// new sample rate into sections created earlier; their history survives.
class BiquadNode : public AudioNode {
  public:
    std::array<std::unique_ptr<BiquadSection>, AudioBus::kMaxChannels> sections;
    std::unique_ptr<AudioParam> frequency;
    std::unique_ptr<AudioParam> detune;
    std::unique_ptr<AudioParam> Q;
    std::unique_ptr<AudioParam> gain;
    int32_t type = BiquadSection::kLowpass;

    explicit BiquadNode(AudioContext* ctx);

    // Returns -1 when a channel's section cannot be allocated; that channel then passes its input.
    int32_t Initialize(int32_t rate, int64_t frames) override;
    int64_t Process(int32_t flags) override;
    void Reset() override;
    void Dispose() override;
    bool WritesWholeOutput() const override;

  private:
    bool HasParams() const;
};

}  // namespace kelvane::node
