#pragma once

#include <cstdint>

#include "tonmorph/effect/Random.h"
#include "tonmorph/node/AudioNode.h"

namespace effect {

// A processor that reads its input along a slowly wobbling time axis and adds a quiet sine
// whose random frequency changes every 1700 frames: out[j] = 0.05 sin(j r) + 0.9 in[idx(j)],
// idx(j) = round(j - 100 sin(j / 400) - 100 sin(j / 200)). Frame numbers start at 0 in every
// block and each channel draws its own values of r in [0, 1].
//
// idx(j) never falls below 0, and for the 4096-frame block stays within [0, 4068]; with
// other block lengths it may run past the block's end, where the last frame of the block is
// read. Reset starts the random sequence over, so a render from the start repeats exactly.
class Robot4Node : public kelvane::node::AudioNode {
  public:
    static constexpr int64_t kDrawInterval = 1700;

    explicit Robot4Node(kelvane::node::AudioContext* ctx, uint32_t seed = Random15::kDefaultSeed);

    int64_t Process(int32_t flags) override;
    void Reset() override;

    // The frame of the block that frame j reads, before it is held within the block.
    static int32_t SourceIndex(int64_t j);

  private:
    Random15 random_;
};

}  // namespace effect
