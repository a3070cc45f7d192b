#pragma once

#include <cstdint>

namespace air_tonmorph {

// The results the extension's functions return to the host as int values (besides the
// library's own results, which pass through).
constexpr int32_t kOk = 0;
constexpr int32_t kTooFewArguments = -1026;
constexpr int32_t kBadArgument = -1028;     // wrong type, failed conversion, or a count out of range
constexpr int32_t kNotADirectory = -1029;   // "initialize"
constexpr int32_t kLibraryMissing = -1030;  // "initialize": a library or an export is missing
constexpr int32_t kNotInitialized = -1031;

}  // namespace air_tonmorph
