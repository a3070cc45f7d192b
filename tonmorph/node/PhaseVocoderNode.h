#pragma once

#include <array>
#include <memory>

#include "tonmorph/dsp/PhaseVocoder.h"
#include "tonmorph/node/AudioNode.h"

namespace kelvane::node {

// Changes pitch and duration independently: one phase vocoder per channel, each
// block of mixed input pushed in and exactly one block pulled back. Mono unless
// told otherwise, so a stereo input is averaged. Pull always processes, so what
// the vocoders still hold drains after the input has gone silent.
class PhaseVocoderNode : public AudioNode {
  public:
    std::array<std::unique_ptr<dsp::PhaseVocoder>, AudioBus::kMaxChannels> vocoders{};
    float overlap = 0.25f;
    float pitch = 1.0f;
    float tempo = 1.0f;

    explicit PhaseVocoderNode(AudioContext* ctx);

    // The frame length is the block length; a block length the vocoder refuses
    // (not a power of two) leaves the node silent.
    int32_t Initialize(int32_t rate, int64_t frames) override;
    int64_t Process(int32_t flags) override;
    void Reset() override;
    void Dispose() override;
    int64_t Pull(int32_t flags) override;

  private:
    void HandOverParameters(dsp::PhaseVocoder& vocoder) const;
    int ActiveChannels() const;
};

}  // namespace kelvane::node
