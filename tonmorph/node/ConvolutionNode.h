#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "tonmorph/dsp/Convolver.h"
#include "tonmorph/node/AudioNode.h"

namespace kelvane::node {

// Reverb by convolution: each channel of the mixed input is convolved with a channel of `impulse`
// (channel c uses impulse channel c mod its channel count). The owner sets `impulse` before
// Initialize; the convolvers are (re)configured at every Initialize, which also clears their tails,
// and the output lags the input by one block. With no impulse, or one without frames, the input
// passes through unchanged.
class ConvolutionNode : public AudioNode {
  public:
    std::array<std::unique_ptr<dsp::Convolver>, AudioBus::kMaxChannels> convolvers{};
    AudioBus* impulse = nullptr;  // not owned
    bool normalize = true;

    explicit ConvolutionNode(AudioContext* ctx);
    ~ConvolutionNode() override;

    int32_t Initialize(int32_t rate, int64_t frames) override;
    int64_t Process(int32_t flags) override;
    void Dispose() override;

    // Output scale that brings impulses of any loudness to one level: 0.00125 over the impulse's RMS
    // (at least 0.000125), times the integer ratio of the node's rate to the impulse's, halved for a
    // four-channel impulse.
    static float NormalizationScale(const AudioBus& bus, int32_t nodeSampleRate);
};

}  // namespace kelvane::node
