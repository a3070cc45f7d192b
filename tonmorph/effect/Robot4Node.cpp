/*
 * Processes each block by reading the summed input at a warped frame index and adding a quiet sine
 * whose frequency comes from the node's generator. The generator carries over between blocks and
 * channels, and Reset restarts it from the seed.
 */
#include "tonmorph/effect/Robot4Node.h"

#include <algorithm>
#include <cmath>

namespace effect {

Robot4Node::Robot4Node(kelvane::node::AudioContext* ctx, uint32_t seed)
    : AudioNode(ctx, kelvane::node::kProcessor, true, true), random_(seed) {}

int32_t Robot4Node::SourceIndex(int64_t j) {
    // Example: j = 0 gives k = 0; j = 1000 gives 1000 - 100 sin(2.5) - 100 sin(5) ≈ 1000 - 59.8 +
    // 95.9, which rounds to 1036.
    float k = static_cast<float>(j) - static_cast<float>(100.0 * std::sin(static_cast<double>(j) / 400.0));
    k = k - static_cast<float>(100.0 * std::sin(static_cast<double>(j) / 200.0));
    return static_cast<int32_t>(std::round(k));  // halves away from zero
}

int64_t Robot4Node::Process(int32_t) {
    if (Disposed()) return 0;
    const kelvane::AudioBus& in = *summingBus;
    kelvane::AudioBus& out = *outputBus;
    const int64_t frames = std::min({framesPerBlock, in.Frames(), out.Frames()});
    // An empty block writes nothing but still reports a full block.
    if (frames <= 0) return framesPerBlock;
    const int count =
        std::min({static_cast<int>(channels), static_cast<int>(in.channels), static_cast<int>(out.channels)});
    const int64_t last = frames - 1;
    for (int c = 0; c < count; ++c) {
        const float* x = in.Samples(c);
        float* y = out.Samples(c);
        float r = 0.0f;
        for (int64_t j = 0; j < frames; ++j) {
            // r is drawn at frames 0, 1700 and 3400 of each channel; Next returns at most 32767,
            // so r stays in [0, 1].
            if (j % kDrawInterval == 0) r = static_cast<float>(random_.Next() / 32767.0);
            const int64_t idx = std::clamp<int64_t>(SourceIndex(j), 0, last);
            const auto tone = static_cast<float>(std::sin(static_cast<double>(static_cast<float>(j) * r)));
            y[j] = static_cast<float>(static_cast<double>(static_cast<float>(0.05 * tone)) + 0.9 * x[idx]);
        }
    }
    return framesPerBlock;
}

void Robot4Node::Reset() {
    random_.Restart();
}

}  // namespace effect
