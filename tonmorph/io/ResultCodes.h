#pragma once

#include <cstdint>

namespace kelvane::io {

// The results of the file layer that are its own (FFmpeg's errors pass through reduced to 16 bits,
// see ErrorCode.h).
inline constexpr int16_t kFailed = -1;          // a failure with no code of its own: bad arguments, no memory
inline constexpr int16_t kNoUsableStream = -1;  // the reader found no audio it can decode
inline constexpr int16_t kNotOpen = -509;       // nothing open: no duration, no position to seek to

}  // namespace kelvane::io
