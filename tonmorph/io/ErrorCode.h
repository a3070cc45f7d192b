#pragma once

#include <cstdint>

namespace kelvane::io {

// Results of the file layer are 16-bit. An FFmpeg error keeps its low 16 bits, but
// a failure must never read as success: a reduction that is not negative becomes -1.
inline int16_t ReduceError16(int32_t code) {
    if (code >= 0) return static_cast<int16_t>(code > INT16_MAX ? INT16_MAX : code);
    const auto low = static_cast<int16_t>(static_cast<uint32_t>(code) & 0xFFFFu);
    return low < 0 ? low : int16_t{-1};
}

}  // namespace kelvane::io
