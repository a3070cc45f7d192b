#pragma once

#include <cstdint>

namespace kelvane::node {

// Milliseconds of `frames` at `rate` Hz as the engine's clocks count them: in single precision,
// divided before it is scaled, truncated; 0 without a rate. Renders depend on this exact rounding.
inline int64_t FramesToMs(int64_t frames, int32_t rate) {
    return rate > 0 ? static_cast<int64_t>(static_cast<float>(frames) / static_cast<float>(rate) * 1000.0f)
                    : 0;
}

// Frames of `ms` milliseconds at `rate` Hz, in integers: single precision would round frames of
// long inputs (past about 6 minutes at 44100 Hz) to several frames, and a range would not cut
// where asked.
inline int64_t MsToFrames(int64_t ms, int32_t rate) {
    return ms * static_cast<int64_t>(rate) / 1000;
}

}  // namespace kelvane::node
