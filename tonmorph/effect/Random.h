#pragma once

#include <cstdint>

namespace effect {

// The noise the effects draw: values in [0, 32767], like the C library's rand(), but from a
// generator each node owns, so renderers on different threads neither race nor change each
// other's sequence, and the same seed renders the same output again.
class Random15 {
  public:
    static constexpr uint32_t kDefaultSeed = 1;
    static constexpr int32_t kMax = 32767;

    explicit Random15(uint32_t seed = kDefaultSeed) : seed_(seed), state_(seed) {}

    int32_t Next() {
        state_ = state_ * 214013u + 2531011u;  // wraps modulo 2^32 by definition of unsigned
        return static_cast<int32_t>((state_ >> 16) & 0x7fffu);
    }
    // Starts the sequence over from the seed.
    void Restart() { state_ = seed_; }

  private:
    uint32_t seed_;
    uint32_t state_;
};

}  // namespace effect
