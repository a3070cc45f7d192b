#pragma once

#include <cstdint>

#include "tonmorph/io/ResultCodes.h"

namespace kelvane::node {

// The results of the graph's nodes and context.
inline constexpr int32_t kFailed = -1;              // not possible now (no destination, no memory, no writer)
inline constexpr int32_t kIsDirectory = -502;       // a source path that names a directory
inline constexpr int32_t kNotReadable = -504;       // a source path that cannot be read
inline constexpr int32_t kNothingOpened = -507;     // Initialize of a file source that opened nothing
inline constexpr int32_t kRangesCannotGrow = -508;  // no memory for more play ranges
inline constexpr int32_t kNoDuration = io::kNotOpen;  // a source without a duration (nothing open)
inline constexpr int32_t kOutsideRanges = -511;       // a seek to a point that no play range holds

// What a source's ReadFrames gives once its material has nothing more to play.
inline constexpr int64_t kNoMoreFrames = -1;

}  // namespace kelvane::node
