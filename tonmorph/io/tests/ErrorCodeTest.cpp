#include <gtest/gtest.h>

#include "tonmorph/io/ErrorCode.h"

extern "C" {
#include <libavutil/error.h>
}

namespace kelvane::io {
namespace {

// FFmpeg's tag codes are large negative numbers; some of them have low 16 bits that read as zero
// or as a positive number, and a caller would take those for success.
TEST(ReduceError16, FailuresStayNegativeAndSuccessStaysAsItIs) {
    const struct {
        int32_t code;
        int16_t reduced;
    } cases[] = {
        {0, 0},
        {5, 5},
        {AVERROR(ENOENT), -2},
        {AVERROR(EISDIR), -21},
        {AVERROR_INVALIDDATA, static_cast<int16_t>(AVERROR_INVALIDDATA & 0xFFFF)},  // low bits negative
        {AVERROR_EXPERIMENTAL, -1},                                                 // low bits 0x5058
        {-0x10000, -1},                                                             // low bits 0
        {INT32_MIN, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReduceError16(c.code), c.reduced) << c.code;
    }
    EXPECT_LT(ReduceError16(AVERROR_INVALIDDATA), 0);
}

}  // namespace
}  // namespace kelvane::io
