#pragma once

#include <cstdint>
#include <string>

namespace kelvane::render {

// One render job as submitted. The arrays are the caller's and are read when the
// job starts, so they must stay valid until then.
struct RenderRequest {
    std::string inputPath;
    std::string outputPath;
    const int32_t* ranges = nullptr;  // pairs of [start, end] in ms
    int32_t rangeCount = 0;           // number of int32 values, two per range
    int32_t effectType = 0;
    const double* effectParams = nullptr;
    int32_t effectParamCount = 0;
    const double* equalizerGains = nullptr;  // ten gains in dB, or null to keep the last ones
    double volume = 1.0;
};

}  // namespace kelvane::render
