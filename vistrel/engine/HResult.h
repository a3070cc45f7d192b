#pragma once

#include <cstdint>

namespace vistrel {

// The result codes the recorder reports with their historical numbers.
constexpr int32_t kOk = 0;
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);        // E_FAIL
constexpr int32_t kUnexpected = static_cast<int32_t>(0x8000FFFFu);  // E_UNEXPECTED

}  // namespace vistrel
