#pragma once

#include <cstdint>

#include "tonmorph/node/ResultCodes.h"

namespace kelvane::render {

// The results of the render service (the codes the exports return, with 0 for success).
inline constexpr int32_t kBadArguments = -1;                // Render given a missing array or path
inline constexpr int32_t kNotReady = -1;                    // a renderer started without its context
inline constexpr int32_t kNoPlayRange = node::kNoDuration;  // an input without a duration cannot be played
inline constexpr int32_t kDirectoryNotCreated = -510;       // SetExtractTempPath
inline constexpr int32_t kListRunning = -1026;  // SetMaxRenderersRunTogether while the worker runs

}  // namespace kelvane::render
